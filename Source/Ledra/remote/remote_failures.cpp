/*
 * Rethrows the exception in flight so that a typed handler can single out SOAP faults.
 */
#include "Source/Ledra/remote/remote_failures.h"

#include "qor/net/soap_request.h"
#include "qor/vcl/errors.h"

void rethrowRemoteFailure()
{
    try {
        throw;
    } catch (const qor::net::SoapRequest::SoapException& fault) {
        throw qor::vcl::DatabaseError(fault.faultstring.getText(), fault.detail);
    }
}

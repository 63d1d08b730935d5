#pragma once
// How the remote client reports a failure of the remote repository service: a SOAP
// Fault becomes a database error with the faultstring as its text and the detail as
// its name ("denied: x", the text alone without a detail), as a failed post or delete
// of a data set reports itself; every other failure passes unchanged (the library's
// errors keep their own text, which the exception box shows).

// Call inside a catch block: raises the caught exception in that form.
[[noreturn]] void rethrowRemoteFailure();

// Runs a call of the service, its failures raised as rethrowRemoteFailure raises them.
template <class Call>
auto guardedRemoteCall(Call&& call)
{
    try {
        return call();
    } catch (...) {
        rethrowRemoteFailure();
    }
}

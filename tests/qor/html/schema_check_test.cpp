// The schema manager's check of an HTML page, which its element classes judge by their
// content model.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor/html/html.h"
#include "qor/xml/schema_manager.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor_test::bytes;

TEST(HtmlSchemaCheck, AChildItsContentModelRefusesIsAnIllegalChild)
{
    auto document = std::make_unique<Document>("page.html");
    qor::xml::Element* html = document->addObject(new HTML(), true);
    html->addObject(new HEAD(), true);
    qor::xml::Element* body = html->addObject(new BODY(), true);
    auto* paragraph = body->addObject(new PARAGRAPH(), true);
    paragraph->addObject(new qor::xml::PCData("text"), true);
    qor::xml::SchemaManager manager;
    EXPECT_EQ(bytes(manager.validateDocument(document.get())), "");

    body->addObject(new TABLE_FIELD(), true); // a TD directly in BODY
    EXPECT_EQ(bytes(manager.validateDocument(document.get())), "Illegal child /HTML[1]/BODY[2]/TD[2]");
}

} // namespace

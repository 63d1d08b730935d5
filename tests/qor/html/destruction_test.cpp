// Destroying HTML elements: through a pointer of any of the element's types, with its
// whole subtree, each node once and the last child first. Run under AddressSanitizer a
// node freed twice or never fails the run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/support.h"

namespace {

using namespace qor::html;
using qor::xml::Element;
using qor_test::bytes;

// An element of class T that notes its name in a log when it is destroyed.
template <class T>
class Recorded : public T {
public:
    // The arguments are taken by value and handed to T's constructor. Within the initializers, the
    // log and name in parentheses are the parameters, not the members they set.
    template <class... Arguments>
    Recorded(std::vector<std::string>& log, std::string name, Arguments... arguments)
        : T(arguments...), log(log), name(std::move(name))
    {
    }
    // This body runs before T's destructor, so an element's name is logged ahead of those of the
    // children that T then frees. The override also stops compilation if T's destructor is not
    // virtual, which deleting through a base pointer depends on.
    ~Recorded() override { log.push_back(name); }

    // A reference, so that a whole tree writes to one log. The log must outlive every element that
    // refers to it.
    std::vector<std::string>& log;
    std::string name;
};

// A BR with attributes, a style made from them and styles asked for, so that freeing any
// part twice or never shows.
Recorded<LINE_BREAK>* filledLineBreak(std::vector<std::string>& log)
{
    auto* br = new Recorded<LINE_BREAK>(log, "BR");
    br->setStringAttribute("clear", "all");
    br->setStringAttribute("style", "color:red");
    // Asked for after the style attribute is set, so that the element holds a styles object by the
    // time it is deleted.
    br->getStyles();
    return br;
}

// The function takes ownership of the element and deletes it through the type named for the
// failure message.
struct DeleteCase {
    const char* through;
    std::function<void(Recorded<LINE_BREAK>*)> destroy;
};

// Each cast goes up to a base, so the delete sees only that static type and has to reach
// Recorded's destructor by virtual dispatch. If it did not, the log would lack its entry.
const DeleteCase deleteCases[] = {
    {"Element", [](Recorded<LINE_BREAK>* br) { delete static_cast<Element*>(br); }},
    {"XmlWithAttributes", [](Recorded<LINE_BREAK>* br) { delete static_cast<qor::xml::XmlWithAttributes*>(br); }},
    {"XmlContainer", [](Recorded<LINE_BREAK>* br) { delete static_cast<qor::xml::XmlContainer*>(br); }},
    {"HtmlBase", [](Recorded<LINE_BREAK>* br) { delete static_cast<HtmlBase*>(br); }},
    {"SimpleTag", [](Recorded<LINE_BREAK>* br) { delete static_cast<SimpleTag*>(br); }},
    {"InlineElements", [](Recorded<LINE_BREAK>* br) { delete static_cast<InlineElements*>(br); }},
    {"LINE_BREAK", [](Recorded<LINE_BREAK>* br) { delete static_cast<LINE_BREAK*>(br); }},
};

TEST(HtmlDestruction, ThroughAPointerOfAnyTypeTheElementGoesOnce)
{
    for (const DeleteCase& c : deleteCases) {
        // A fresh log for each case, so that exactly one "BR" is expected every time.
        std::vector<std::string> log;
        Recorded<LINE_BREAK>* br = filledLineBreak(log);
        // Without a styles object the delete would not exercise freeing one.
        ASSERT_NE(br->styles, nullptr);
        c.destroy(br);
        EXPECT_EQ(log, std::vector<std::string>{"BR"}) << c.through;
    }
}

TEST(HtmlDestruction, ThroughACombiningBase)
{
    std::vector<std::string> log;
    auto* list = new Recorded<BULLET_LIST>(log, "UL");
    list->addObject(new Recorded<LIST_ENTRY>(log, "LI"), false);
    delete static_cast<ListBase*>(list);
    EXPECT_EQ(log, (std::vector<std::string>{"UL", "LI"}));
}

TEST(HtmlDestruction, ATreeGoesLastChildFirstEachNodeOnce)
{
    std::vector<std::string> log;
    auto* list = new Recorded<BULLET_LIST>(log, "UL");
    for (const char* item : {"1", "2"}) {
        auto* entry = new Recorded<LIST_ENTRY>(log, std::string("LI") + item);
        // Getting the same pointer back proves that the entry itself was taken. A refused one
        // would be replaced by an error text and stay outside the tree, and the delete below would
        // not reach it.
        ASSERT_EQ(list->addObject(entry, false), entry);
        for (const char* paragraph : {"a", "b"}) {
            auto* p = new Recorded<PARAGRAPH>(log, std::string("P") + item + paragraph);
            ASSERT_EQ(entry->addObject(p, false), p);
            p->addText("text\nmore", true);
            p->setStringAttribute("align", "left");
        }
    }
    delete static_cast<Element*>(list);
    // A node notes itself before its children go, and they go from the last.
    EXPECT_EQ(log, (std::vector<std::string>{"UL", "LI2", "P2b", "P2a", "LI1", "P1b", "P1a"}));
}

TEST(HtmlDestruction, AChildTakenOutSurvivesItsContainer)
{
    std::vector<std::string> log;
    auto* div = new Recorded<DIV_BLOCK>(log, "DIV");
    auto* kept = new Recorded<PARAGRAPH>(log, "P");
    div->addObject(new Recorded<PARAGRAPH>(log, "other"), false);
    div->addObject(kept, false);
    kept->addText("still here", false);
    // Removal gives the paragraph back to the caller and clears its parent, so the later delete of
    // the DIV must leave it alone.
    ASSERT_EQ(div->removeObject(kept), kept);
    EXPECT_EQ(kept->parent, nullptr);

    delete div;
    EXPECT_EQ(log, (std::vector<std::string>{"DIV", "other"}));
    // Reading the paragraph after its former container is gone shows that it still owns its text.
    EXPECT_EQ(bytes(kept->generate(qor::xml::htmlOutput)), "<P>still here</P>");
    delete kept;
    EXPECT_EQ(log.back(), "P");
}

TEST(HtmlDestruction, StylesThatWereMadeGoWithTheElement)
{
    std::vector<std::string> log;
    auto* div = new Recorded<DIV_BLOCK>(log, "DIV");
    div->setStringAttribute("style", "color:red");
    auto* child = new Recorded<HEADER>(log, "H", 1);
    div->addObject(child, false);
    ASSERT_NE(div->getStyles(), nullptr);
    // The heading has no style attribute of its own, yet it too must have styles, so parent and
    // child each hold some when the tree goes.
    ASSERT_NE(child->getStyles(), nullptr);
    ASSERT_EQ(child->parent, div);
    delete div;
    EXPECT_EQ(log, (std::vector<std::string>{"DIV", "H"}));
}

TEST(HtmlDestruction, AProgramsTextsLeaveTheirSharersText)
{
    qor::STRING code = "A.class";
    qor::STRING archive = "a.jar";
    for (int through = 0; through < 2; ++through) {
        // The two new expressions have unrelated pointer types, so one is cast to give the
        // conditional a common type. The first round deletes an APPLET through Element, the second
        // an EMBEDED_OBJECT through EMBEDED.
        EMBEDED* program = through == 0 ? static_cast<EMBEDED*>(new APPLET()) : new EMBEDED_OBJECT();
        program->code = code;
        program->archive = archive;
        ASSERT_EQ(code.getBuffer(), program->code.getBuffer());
        // The local string and the program's member share one buffer, hence 2. Deleting the
        // program must drop only its own share, bringing the count back to 1 with the text intact.
        ASSERT_EQ(code.getBuffer()->usage, 2);
        if (through == 0)
            delete static_cast<Element*>(program);
        else
            delete program;
        EXPECT_EQ(code.getBuffer()->usage, 1);
        EXPECT_EQ(archive.getBuffer()->usage, 1);
        EXPECT_EQ(bytes(code), "A.class");
        EXPECT_EQ(bytes(archive), "a.jar");
    }
}

TEST(HtmlDestruction, ATableGoesLastRowFirstLastCellFirst)
{
    std::vector<std::string> log;
    auto* table = new Recorded<TABLE>(log, "TABLE", 1, 2);
    auto* body = new Recorded<TABLE_BODY>(log, "TBODY");
    ASSERT_EQ(table->addObject(body, false), body);
    for (const char* row : {"1", "2"}) {
        auto* tr = new Recorded<TABLE_RECORD>(log, std::string("TR") + row);
        ASSERT_EQ(body->addObject(tr, false), tr);
        auto* th = new Recorded<TABLE_HEADER_FIELD>(log, std::string("TH") + row);
        ASSERT_EQ(tr->addObject(th, false), th);
        auto* td = new Recorded<TABLE_FIELD>(log, std::string("TD") + row);
        ASSERT_EQ(tr->addObject(td, false), td);
        td->addObject(new Recorded<PARAGRAPH>(log, std::string("P") + row), false);
        td->setStringAttribute("colspan", "2");
    }
    delete static_cast<HtmlBase*>(table);
    // Within TR2 the cell added last goes first: TD2 with its paragraph P2, then TH2. TR1 follows
    // in the same way.
    EXPECT_EQ(log, (std::vector<std::string>{"TABLE", "TBODY", "TR2", "TD2", "P2", "TH2", "TR1", "TD1", "P1", "TH1"}));
}

// The web server's page is a local object: its scope's end destroys it, and with it
// each of the heap children its BODY was given, once.
TEST(HtmlDestruction, ALocalPageFreesItsHeapChildrenOnce)
{
    // Declared outside the inner scope, because the elements still write to it while the page is
    // being destroyed.
    std::vector<std::string> log;
    {
        HTML page("t");
        auto* run = new Recorded<HTML_TEXT>(log, "SPAN", "message");
        run->size = 7;
        ASSERT_EQ(page.getBody()->addObject(run, false), run);
        auto* paragraph = new Recorded<PARAGRAPH>(log, "P");
        ASSERT_EQ(page.getBody()->addObject(paragraph, false), paragraph);
        auto* link = new Recorded<ANCHOR>(log, "A", "h", "link");
        ASSERT_EQ(paragraph->addObject(link, false), link);
        // addObject returns the script it added, and the text is then added to that. The text node
        // is not a Recorded, so it leaves no entry in the log.
        page.getHead()->addObject(new Recorded<JAVA_SCRIPT>(log, "SCRIPT"), false)->addObject(
            new qor::xml::PCData("x()"), false);
        ASSERT_EQ(bytes(page.generate(qor::xml::htmlOutput)),
                  "<HTML><HEAD><TITLE>t</TITLE>\n<SCRIPT language=\"javascript\">\nx()\n</SCRIPT></HEAD>\n"
                  "<BODY><SPAN  style=\"font-size:300%;\">message</SPAN>\n<P><A HREF=\"h\">link</A></P></BODY></HTML>");
        // Generating the page must not have destroyed any of the recorded elements.
        EXPECT_TRUE(log.empty());
    }
    // BODY goes before HEAD, so SCRIPT comes last. Inside BODY the paragraph was added after the
    // SPAN and therefore goes first, taking its link with it.
    EXPECT_EQ(log, (std::vector<std::string>{"P", "A", "SPAN", "SCRIPT"}));
}

} // namespace

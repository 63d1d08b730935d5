// The parser's markup declarations and instructions: comments, CDATA sections and the
// DOCTYPE declaration after "<!", the XML declaration, the xml-stylesheet instruction and
// other processing instructions after "<?", and the raw content of elements such as
// HTML's script.

#include <string>
#include <string_view>

#include "qor/charset.h"
#include "qor/xml/parser.h"

namespace qor::xml {

namespace {

constexpr ByteSet questionMark("?");
constexpr ByteSet tagClose(">");

constexpr std::string_view commentStart = "<!--";
constexpr std::string_view cdataStart = "<![CDATA[";
constexpr std::string_view docTypeStart = "<!DOCTYPE";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text is the beginning of mark, without regard to ASCII case.
bool beginsMarkNoCase(std::string_view mark, std::string_view text)
{
    if (text.size() > mark.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(mark[i]))
            return false;
    return true;
}

bool isDocTypeWord(std::string_view word, bool anyCase)
{
    return anyCase ? word.size() == docTypeStart.size() && beginsMarkNoCase(docTypeStart, word) : word == docTypeStart;
}

bool isMarkupWord(std::string_view word, bool docTypeAnyCase)
{
    return word == commentStart || word == cdataStart || isDocTypeWord(word, docTypeAnyCase);
}

STRING unterminated(std::string_view start) { return STRING(std::string(start).c_str()) + " was not terminated correctly"; }

} // namespace

// After "<!": the opening word is matched exactly, with case (DOCTYPE in any case where
// docTypeIgnoresCase says so). Any other word makes no node, and what follows it is read
// as text.
std::unique_ptr<Element> Parser::readSpecial()
{
    const bool docTypeAnyCase = docTypeIgnoresCase();
    std::string word = "<!";
    while (!isMarkupWord(word, docTypeAnyCase)) {
        const char c = getNextChar();
        if (c == 0 && !isGood())
            break;
        if (isWhiteSpace(c) || c == '>' || c == '<') {
            putBack();
            break;
        }
        if (c != 0)
            word += c;
    }

    if (isDocTypeWord(word, docTypeAnyCase)) {
        // Up to the '>' that balances the '<' met inside (an internal subset).
        std::string text;
        int open = 0;
        bool closed = false;
        while (isGood()) {
            const char c = getNextChar();
            if (c == 0 && !isGood())
                break;
            if (c == '<') {
                ++open;
            } else if (c == '>') {
                if (open == 0) {
                    closed = true;
                    break;
                }
                --open;
            }
            text += c;
        }
        if (!closed)
            addError(unterminated(docTypeStart));
        return std::make_unique<DocType>(makeText(text));
    }
    if (word == commentStart || word == cdataStart) {
        const bool comment = word == commentStart;
        bool found = false;
        const STRING text = makeText(readUntilMark(comment ? "-->" : "]]>", found));
        if (!found)
            addError(unterminated(word));
        if (comment)
            return std::make_unique<Comment>(text);
        return std::make_unique<CData>(text);
    }
    return nullptr;
}

// After "<?" and the target.
void Parser::readInstruction(Element* container, const STRING& target)
{
    const std::string_view name(target.getText(), static_cast<std::size_t>(target.getLength()));
    if (name == "xml" || name == "XML") {
        // Only the declaration that opens a document names its encoding; one further on
        // would give the texts after it a tag that their bytes do not have.
        const bool opensDocument = !container->parent && container->getNumObjects() == 0;
        const Position start = getPosition();
        const uint32_t problemCount = errors.size();
        auto declaration = std::make_unique<Declaration>();
        bool encodingRead = false;
        readMarkAttributes(declaration.get(), encodingRead);
        if (opensDocument && encodingRead) {
            const bool named = CI_STRING(declaration->getAttribute("encoding")) == "UTF-8";
            // Bytes that are not UTF-8 are taken as Windows-1252, as without a
            // declaration, so that no byte is lost and what is written is UTF-8 again.
            const bool asUtf8 = declarationChoosesEncoding() ? named && validUtf8 : utf8;
            if (asUtf8 != utf8) {
                // Its own values are read again in the encoding it names.
                utf8 = asUtf8;
                setPosition(start);
                while (errors.size() > problemCount)
                    errors.removeElementAt(errors.size() - 1);
                declaration = std::make_unique<Declaration>();
                readMarkAttributes(declaration.get(), encodingRead);
            }
            if (named && !validUtf8)
                reportBadUtf8();
        } else if (opensDocument && utf8) {
            declaration->setStringAttribute("encoding", "UTF-8"); // how it is read
        }
        place(container, std::move(declaration));
        return;
    }
    if (name == "xml-stylesheet") {
        // Placed before its attributes are read, so that a schema in scope judges them.
        // One that is not placed still has its attributes read, into a node that then goes.
        auto styleSheet = std::make_unique<StyleSheet>();
        StyleSheet* node = styleSheet.get();
        std::unique_ptr<Element> unplaced;
        if (!place(container, std::move(styleSheet)))
            unplaced = std::make_unique<StyleSheet>();
        bool encodingRead = false;
        readMarkAttributes(unplaced ? unplaced.get() : node, encodingRead);
        return;
    }
    // The text up to "?>", '>' included elsewhere; it begins with the blank after the target.
    bool found = false;
    const STRING text = instructionText(readUntilMark("?>", found));
    if (!found)
        addError("<?" + target + " was not terminated correctly");
    place(container, std::make_unique<ProcInstruction>(target, text));
}

void Parser::readMarkAttributes(Element* mark, bool& encodingRead)
{
    while (isGood()) {
        STRING name;
        STRING value;
        readAttribute(name, value);
        if (name.isEmpty()) {
            skipTo(questionMark);
            skipTo(tagClose);
            return;
        }
        encodingRead = encodingRead || CI_STRING(name) == "encoding";
        mark->setStringAttribute(name, value);
    }
}

// The content of an element such as HTML's script: text up to "</" + tag + ">", matched
// without regard to ASCII case, as one CDATA section without its outer white space.
void Parser::readRawContent(Element* element)
{
    const STRING tag = element->getTag();
    const std::string endMark = "</" + std::string(tag.getText(), static_cast<std::size_t>(tag.getLength())) + ">";
    std::string text;
    std::string candidate; // a beginning of the end mark
    while (isGood()) {
        const char c = getNextChar();
        if (c == 0 && !isGood())
            break;
        if (candidate.empty()) {
            if (c == '<')
                candidate = c;
            else
                text += c;
            continue;
        }
        candidate += c;
        if (beginsMarkNoCase(endMark, candidate)) {
            if (candidate.size() == endMark.size()) {
                candidate.clear();
                break;
            }
            continue;
        }
        // Text after all; a '<' that ends the candidate may begin the mark itself.
        candidate.pop_back();
        text += candidate;
        candidate.clear();
        if (c == '<')
            candidate = c;
        else
            text += c;
    }
    text += candidate;
    addNode(element, std::make_unique<CData>(rawText(withoutOuterBlanks(text))));
}

// In UTF-8 only C's white space counts: 0xA0, a blank of Windows-1252, ends many UTF-8
// characters ("\xC3\xA0" is a small a with grave).
std::string_view Parser::withoutOuterBlanks(std::string_view text) const
{
    // NUL bytes are left out of every text: at its ends they must not shield blanks.
    const auto blank = [this](char c) { return c == 0 || (isWhiteSpace(c) && !(utf8 && c == '\xA0')); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool Parser::docTypeIgnoresCase() const { return false; }

bool Parser::namelessTagIsText() const { return false; }

bool Parser::declarationChoosesEncoding() const { return true; }

STRING Parser::rawText(std::string_view text) { return makeText(text); }

STRING Parser::instructionText(std::string_view text) { return makeText(text); }

} // namespace qor::xml

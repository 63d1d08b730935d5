#include "qor/xml/css_rules.h"

namespace qor::css {

namespace {

// Where the rule reader stands inside a simple selector.
enum class SelectorState {
    start,     // nothing of the part read yet, or only attribute conditions
    afterDot,  // a class name must follow
    afterHash, // an id must follow
    afterName, // a tag, class or id has been read
};

// Empty or "*": names nothing, weighs nothing.
bool isAny(const STRING& name) { return name.isEmpty() || name == "*"; }

// Whether the part says anything at all; a selector of such a part is invalid.
bool hasSimpleSelector(const SelectorPart& part)
{
    return !part.tag.isEmpty() || !part.id.isEmpty() || part.classes.size() != 0 || part.attributes.size() != 0;
}

bool isSelectorSyntax(const STRING& token)
{
    return token == ">" || token == "+" || token == "." || token == "#" || token == "," || token == "{" ||
           token == "[";
}

template <class T>
void append(Array<T>& list, const T& element)
{
    list.elementAt(list.size()) = element;
}

// Skips an at-rule the system does not know, after its keyword: up to its ';' or
// through its block, whichever comes first.
void skipAtRule(std::istream& in)
{
    int depth = 0;
    char quote = 0;
    for (char c = readChar(in); c != 0; c = readChar(in)) {
        if (quote) {
            if (c == quote || c == '\n') // a string ends at its line
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && in.peek() == '*') {
            in.get();
            skipComment(in);
        } else if (c == ';' && depth == 0) {
            return;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && (depth == 0 || --depth == 0)) {
            return;
        }
    }
}

} // namespace

uint32_t Selector::getSpecificity() const
{
    if (specificity != 0)
        return specificity;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < parts.size(); ++i) {
        const SelectorPart& part = parts[i];
        if (!isAny(part.id))
            sum += idWeight;
        if (!isAny(part.extraName))
            sum += classWeight;
        sum += classWeight * (part.classes.size() + part.attributes.size());
        if (!isAny(part.tag))
            sum += tagWeight;
    }
    specificity = sum;
    return sum;
}

void Rules::readCss(std::istream& in, bool lowerCase)
{
    for (STRING token = readToken(in, lowerCase); !token.isEmpty(); token = readToken(in, lowerCase)) {
        if (token == "@")
            readAtRule(in, lowerCase);
        else
            readRule(in, token, STRING(), lowerCase);
    }
}

void Rules::readAtRule(std::istream& in, bool lowerCase)
{
    const CI_STRING keyword(readToken(in, lowerCase));
    if (!(keyword == "media")) {
        skipAtRule(in);
        return;
    }
    Array<STRING> media;
    STRING token;
    do {
        append(media, readToken(in, lowerCase));
        token = readToken(in, lowerCase);
    } while (token == ",");
    if (!(token == "{"))
        return; // what follows is read as ordinary rules
    for (token = readToken(in, lowerCase); !token.isEmpty() && !(token == "}"); token = readToken(in, lowerCase)) {
        const uint32_t first = size();
        readRule(in, token, media[0], lowerCase);
        if (size() == first)
            continue; // dropped
        for (uint32_t i = 1; i < media.size(); ++i) {
            Rule copy = (*this)[first]; // appending may move the rule
            copy.media = media[i];
            append<Rule>(*this, copy);
        }
    }
}

void Rules::readRule(std::istream& in, STRING firstToken, STRING media, bool lowerCase)
{
    Rule rule;
    rule.media = media;
    Selector selector;
    SelectorPart part;
    auto state = SelectorState::start;
    bool valid = true;
    bool blockFollows = false;

    // The part being built joins the selector; a part that says nothing, as after a
    // trailing ',' or '>', makes the selector invalid.
    auto closePart = [&](int32_t combinator) {
        if (!hasSimpleSelector(part))
            valid = false;
        part.combinator = combinator;
        append(selector.parts, part);
        part = SelectorPart();
        state = SelectorState::start;
    };

    for (STRING token = firstToken; !token.isEmpty(); token = readToken(in, lowerCase)) {
        if (isSelectorSyntax(token)) {
            // A '.' or '#' must be followed by its name.
            if (state == SelectorState::afterDot || state == SelectorState::afterHash)
                valid = false;
            if (token == ">") {
                closePart(SelectorPart::child);
            } else if (token == "+") {
                closePart(SelectorPart::adjacentSibling);
            } else if (token == ".") {
                state = SelectorState::afterDot;
            } else if (token == "#") {
                state = SelectorState::afterHash;
            } else if (token == "[") {
                const STRING condition = readUntil(in, "]", lowerCase);
                if (condition.isEmpty())
                    valid = false;
                else
                    append(part.attributes, condition);
            } else { // "," or "{"
                closePart(SelectorPart::descendant);
                append(rule.selectors, selector);
                selector = Selector();
                if (token == "{") {
                    blockFollows = true;
                    break;
                }
            }
            continue;
        }
        switch (state) {
        case SelectorState::start:
            part.tag = token;
            break;
        case SelectorState::afterDot:
            if (!(token == "*"))
                append(part.classes, token);
            break;
        case SelectorState::afterHash:
            part.id = token;
            break;
        case SelectorState::afterName:
            closePart(SelectorPart::descendant);
            part.tag = token;
            break;
        }
        state = SelectorState::afterName;
    }
    // At the end of the input the part and selector being built are dropped.
    if (blockFollows)
        rule.styles.readDeclarations(in, lowerCase);
    if (valid)
        append(*this, rule);
}

} // namespace qor::css

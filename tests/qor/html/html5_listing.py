#!/usr/bin/python3
"""Lists a page as the HTML standard's parsing algorithm reads it (html5lib), for the
HTML parser's side-by-side tests.

Usage: html5_listing.py PAGE ENCODING

Prints one line per element in document order, fields separated by tabs:
  implied      1 when the parser made the element up (an HTML, HEAD, BODY or TBODY that
               the page does not have, a formatting element opened again), else 0
  path         the tags from the root down to the element, in small letters, joined by '/'
  count        the number of attributes, then each attribute as three fields: its name,
               its value and "=" when the page gives it a value, "-" when it stands alone
  content      the element's text and children in order: each piece of text as it
               stands, "\\e" where a child element stands and "\\c" where a comment does
Backslash, tab, line feed and CR in names, values and text are written as \\\\, \\t, \\n
and \\r, so that no text reads as one of the two marks. The DOCTYPE is no element.
"""

import sys
import xml.etree.ElementTree as ElementTree

import html5lib
from html5lib import _tokenizer, treebuilders

ELEMENT_MARK = "\\e"
COMMENT_MARK = "\\c"


# The tokenizer notes in each start tag which attributes stand without a value. Its
# methods are replaced in place: the parser makes its tokenizer from the module's class.
Tokenizer = _tokenizer.HTMLTokenizer
before_attribute_value = Tokenizer.beforeAttributeValueState
emit_current_token = Tokenizer.emitCurrentToken


def noting_before_attribute_value(self):
    token = self.currentToken
    token.setdefault("valued", set()).add(len(token["data"]) - 1)
    return before_attribute_value(self)


def noting_emit_current_token(self):
    global html_start_tag
    token = self.currentToken
    if token["type"] == _tokenizer.tokenTypes["StartTag"]:
        valued = token.get("valued", set())
        seen = set()
        alone = set()
        for i, (name, _) in enumerate(token["data"]):
            if name not in seen:  # of duplicated attributes the first counts
                seen.add(name)
                if i not in valued:
                    alone.add(name)
        token["valueless"] = alone
        if token["name"].lower() == "html" and html_start_tag is None:
            html_start_tag = token
    emit_current_token(self)


# The page's first HTML start tag: the parser always makes the root up and gives it the
# attributes of that tag.
html_start_tag = None

Tokenizer.beforeAttributeValueState = noting_before_attribute_value
Tokenizer.emitCurrentToken = noting_emit_current_token

ETreeBuilder = treebuilders.getTreeBuilder("etree", ElementTree, fullTree=True)

# What is known of each element by the identity of its ElementTree node: whether the
# parser made it up (the tokenizer's start tags carry "selfClosingAcknowledged", the
# tokens the parser makes itself do not) and its attributes without a value. A later
# element under the same identity (after an earlier one was discarded) overwrites it.
made_up = {}
valueless = {}


def mark(element, token):
    made_up[id(element._element)] = "selfClosingAcknowledged" not in token
    valueless[id(element._element)] = token.get("valueless", set())
    return element


class MarkingBuilder(ETreeBuilder):
    def createElement(self, token):
        return mark(super().createElement(token), token)

    def insertElementNormal(self, token):
        return mark(super().insertElementNormal(token), token)

    def insertElementTable(self, token):
        return mark(super().insertElementTable(token), token)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def is_element(node):
    return isinstance(node.tag, str) and node.tag not in ("<!DOCTYPE>", "DOCUMENT_ROOT")


def walk(node, path, out):
    for child in node:
        if not is_element(child):
            continue
        child_path = path + [child.tag.lower()]
        fields = ["1" if made_up.get(id(child), False) else "0", "/".join(child_path), str(len(child.attrib))]
        alone = valueless.get(id(child), set())
        for name, value in child.attrib.items():
            fields += [escaped(name), escaped(value), "-" if name in alone else "="]
        if child.text:
            fields.append(escaped(child.text))
        for grandchild in child:
            fields.append(ELEMENT_MARK if is_element(grandchild) else COMMENT_MARK)
            if grandchild.tail:
                fields.append(escaped(grandchild.tail))
        out.append("\t".join(fields))
        walk(child, child_path, out)


def main():
    page, encoding = sys.argv[1], sys.argv[2]
    with open(page, "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(tree=MarkingBuilder, namespaceHTMLElements=False)
    document = parser.parse(data, override_encoding=encoding)
    for root in document:
        if root.tag == "html" and html_start_tag is not None:
            made_up[id(root)] = False
            valueless[id(root)] = html_start_tag["valueless"]
    out = []
    walk(document, [], out)
    sys.stdout.buffer.write("".join(line + "\n" for line in out).encode("utf-8"))


main()

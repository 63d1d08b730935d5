/*
 * Reads the foreign keys out of a CREATE TABLE text without a full SQL grammar.
 * declaredForeignKeys has tokenize cut the text into tokens and tableItems group them into one
 * list for each definition between the outer parentheses. The first token of an item then decides
 * whether readTableConstraint or readColumn reads it; both append to the same list, so the keys
 * come out in the order written. Unfinished text raises no error: the loops stop at its end and
 * what was gathered so far is returned.
 */
#include "qor/vcl/detail/sqlite_table_sql.h"

#include <initializer_list>

namespace qor::vcl::detail {

namespace {

// The kind keeps a quoted name apart from a bare word: isKeyword matches bare words alone, so a
// column whose quoted name is "check" does not begin a constraint.
struct Token {
    enum Kind { word, quoted, literal, punctuation } kind;
    QString text;
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80; }

// A quoted piece from the opening character to its closing one; a doubled closing
// character stands for itself (except in brackets). pos ends behind it.
QString readQuoted(const QString& sql, qsizetype& pos, QChar close, bool doubles)
{
    QString text;
    for (++pos; pos < sql.size(); ++pos) {
        if (sql[pos] == close) {
            if (doubles && pos + 1 < sql.size() && sql[pos + 1] == close) {
                text += close;
                ++pos;
                continue;
            }
            ++pos;
            return text;
        }
        text += sql[pos];
    }
    // No closing character was found: the rest of the text is the piece and pos stands at the end,
    // which also ends the loop in tokenize.
    return text;
}

QList<Token> tokenize(const QString& sql)
{
    QList<Token> tokens;
    qsizetype pos = 0;
    while (pos < sql.size()) {
        const QChar c = sql[pos];
        const QChar next = pos + 1 < sql.size() ? sql[pos + 1] : QChar();
        if (c.isSpace()) {
            ++pos;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            pos = sql.indexOf(QLatin1Char('\n'), pos);
            if (pos < 0)
                pos = sql.size();
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            pos = sql.indexOf(QStringLiteral("*/"), pos + 2);
            pos = pos < 0 ? sql.size() : pos + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            tokens.append({Token::quoted, readQuoted(sql, pos, c, true)});
        } else if (c == QLatin1Char('[')) {
            tokens.append({Token::quoted, readQuoted(sql, pos, QLatin1Char(']'), false)});
        } else if (c == QLatin1Char('\'')) {
            tokens.append({Token::literal, readQuoted(sql, pos, c, true)});
        } else if (isWordChar(c)) {
            const qsizetype start = pos;
            while (pos < sql.size() && isWordChar(sql[pos]))
                ++pos;
            tokens.append({Token::word, sql.mid(start, pos - start)});
        } else {
            tokens.append({Token::punctuation, QString(c)});
            ++pos;
        }
    }
    return tokens;
}

bool isKeyword(const Token& token, const char* keyword)
{
    return token.kind == Token::word && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool isKeywordOf(const Token& token, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords)
        if (isKeyword(token, keyword))
            return true;
    return false;
}

bool isPunctuation(const Token& token, char c) { return token.kind == Token::punctuation && token.text == QLatin1Char(c); }

// The definitions between the outer parentheses, split at their top-level commas.
QList<QList<Token>> tableItems(const QList<Token>& tokens)
{
    // For "t (a INT, b DECIMAL(10,2))" the first '(' opens item one, the comma at depth 1 opens
    // item two, and the comma between 10 and 2 stands at depth 2 and stays inside item two.
    QList<QList<Token>> items;
    int depth = 0;
    for (const Token& token : tokens) {
        if (isPunctuation(token, '(')) {
            if (depth++ == 0) {
                items.append(QList<Token>());
                continue;
            }
        } else if (isPunctuation(token, ')')) {
            // The outer list is closed; table options behind it, such as WITHOUT ROWID, are not
            // read.
            if (--depth == 0)
                break;
        } else if (depth == 1 && isPunctuation(token, ',')) {
            items.append(QList<Token>());
            continue;
        }
        if (depth > 0)
            items.last().append(token);
    }
    return items;
}

QString textAt(const QList<Token>& item, qsizetype i) { return i < item.size() ? item[i].text : QString(); }

// "(a, b)" from position i; i ends behind the ')'.
QStringList columnList(const QList<Token>& item, qsizetype& i)
{
    QStringList columns;
    if (i >= item.size() || !isPunctuation(item[i], '('))
        return columns;
    for (++i; i < item.size() && !isPunctuation(item[i], ')'); ++i)
        if (!isPunctuation(item[i], ','))
            columns.append(item[i].text);
    // Without a ')' this leaves i one past the item's size, so a caller must compare i with the
    // size before it reads on.
    ++i;
    return columns;
}

void readTableConstraint(const QList<Token>& item, qsizetype i, const QString& name, QList<DeclaredForeignKey>& keys)
{
    if (i + 1 >= item.size() || !isKeyword(item[i], "FOREIGN") || !isKeyword(item[i + 1], "KEY"))
        return; // a primary key, unique or check constraint
    i += 2;
    DeclaredForeignKey key;
    key.name = name;
    key.columns = columnList(item, i);
    if (i < item.size() && isKeyword(item[i], "REFERENCES"))
        key.table = textAt(item, i + 1);
    keys.append(key);
}

void readColumn(const QList<Token>& item, QList<DeclaredForeignKey>& keys)
{
    QString pending; // the name of the constraint that comes next
    int depth = 0;
    // Token 0 is the column's own name and is not tested as a keyword.
    for (qsizetype i = 1; i < item.size(); ++i) {
        const Token& token = item[i];
        if (isPunctuation(token, '('))
            ++depth;
        else if (isPunctuation(token, ')'))
            --depth;
        // Words inside parentheses belong to a type's size or to an expression of CHECK or DEFAULT
        // and must not be taken for constraints of the column.
        if (depth > 0 || token.kind != Token::word)
            continue;
        if (isKeyword(token, "CONSTRAINT")) {
            // Stepping over the name keeps one that is spelled like a keyword from being read as
            // the next constraint.
            pending = textAt(item, ++i);
        } else if (isKeyword(token, "REFERENCES")) {
            keys.append(DeclaredForeignKey{pending, QStringList{item[0].text}, textAt(item, i + 1)});
            pending.clear();
        } else if (isKeywordOf(token, {"PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE", "GENERATED", "AS"})) {
            // A name belongs to the one constraint behind it: in "a INT CONSTRAINT c NOT NULL
            // REFERENCES t" the word NOT uses up c, and the key to t stays unnamed.
            pending.clear();
        }
    }
}

} // namespace

QList<DeclaredForeignKey> declaredForeignKeys(const QString& createTable)
{
    QList<DeclaredForeignKey> keys;
    for (const QList<Token>& item : tableItems(tokenize(createTable))) {
        if (item.isEmpty())
            continue;
        // Position 2 lies behind CONSTRAINT and its name; an unnamed constraint starts at position
        // 0.
        if (isKeyword(item[0], "CONSTRAINT"))
            readTableConstraint(item, 2, textAt(item, 1), keys);
        else if (isKeywordOf(item[0], {"FOREIGN", "PRIMARY", "UNIQUE", "CHECK"}))
            readTableConstraint(item, 0, QString(), keys);
        else
            readColumn(item, keys);
    }
    return keys;
}

} // namespace qor::vcl::detail

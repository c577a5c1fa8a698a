/*
 * Splits one statement into tokens in a single left-to-right pass and turns any unreadable input
 * into a LocalSqlError that quotes the whole statement. run() skips blanks while noting line
 * breaks, stops at the end or at a ";" that must be last, and hands each token's first character
 * to the word, number, quoted-text or symbol reader. Every reader advances the shared position
 * pos_. A parenthesis depth is kept across tokens; it may never drop below zero and must end at
 * zero.
 */
#include "data/localsql/LocalSqlTokenizer.h"

#include "data/localsql/LocalSqlAdapter.h"

#include <string>

namespace kv::data::localsql {

namespace {

// The message as what() gives it: a C string, which a NUL character would
// end early, so a NUL quoted from the statement is shown by its code.
std::string messageText(const QString& message)
{
    // The copy lets replace() work without touching the caller's const string.
    return QString(message).replace(QChar(0), QStringLiteral("U+0000")).toStdString();
}

}  // namespace

void refuseStatement(const QString& problem, const QString& statement)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside the problem or a "%1"
    // in the statement is not filled again.
    throw LocalSqlError(messageText(QStringLiteral("Cannot read SQL statement: %1 in: %2").arg(problem, statement)));
}

void refuseTypeMismatch(const QString& problem, const QString& statement)
{
    throw LocalSqlError(messageText(QStringLiteral("Type mismatch in expression: %1 in: %2").arg(problem, statement)));
}

namespace {

// isLetter() is Unicode-wide, so a word may start with a non-ASCII letter. Numbers take only ASCII
// digits.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A character for a message: quoted when it prints, else as its code, so
// that a control character (a NUL ends the message's text) stays visible.
QString shownCharacter(QChar c)
{
    if (c.isPrint())
        return u'"' + QString(c) + u'"';
    // A code under four hex digits is padded with zeros, and the digits are made capital, e.g. an
    // escape character (0x1b) gives "U+001B".
    return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

class Tokenizer {
public:
    explicit Tokenizer(const QString& statement)
        : s_(statement)
    {
    }

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        int depth = 0;
        while (true) {
            const bool lineBreak = skipBlanks();
            if (pos_ >= s_.size())
                break;
            const QChar c = s_[pos_];
            // "SELECT 1;  " is accepted, but "SELECT 1; SELECT 2" is refused, since only blanks
            // may follow the ";".
            if (c == u';') {
                ++pos_;
                skipBlanks();
                if (pos_ < s_.size())
                    refuse(QStringLiteral("only one statement can be run at a time"));
                break;
            }
            Token t = next(c);
            t.lineBreakBefore = lineBreak;
            if (t.kind == TokenKind::Symbol && t.text == u"(")
                ++depth;
            // The check comes as soon as a ")" is read, so ") (" is refused even though the count
            // would end at zero.
            if (t.kind == TokenKind::Symbol && t.text == u")" && --depth < 0)
                refuse(QStringLiteral("unbalanced parentheses, \")\" without \"(\""));
            tokens.push_back(std::move(t));
        }
        if (tokens.empty())
            refuse(QStringLiteral("the statement is empty"));
        if (depth != 0)
            refuse(QStringLiteral("unbalanced parentheses, \"(\" without \")\""));
        return tokens;
    }

private:
    [[noreturn]] void refuse(const QString& problem) const { refuseStatement(problem, s_); }

    // Returns whether the skipped blanks held a line break.
    bool skipBlanks()
    {
        bool lineBreak = false;
        while (pos_ < s_.size() && s_[pos_].isSpace()) {
            if (s_[pos_] == u'\n' || s_[pos_] == u'\r')
                lineBreak = true;
            ++pos_;
        }
        return lineBreak;
    }

    // Past the end this gives a null QChar, which matches none of the characters the readers test
    // for.
    QChar peek(qsizetype ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : QChar(); }

    Token next(QChar c)
    {
        if (isWordStart(c))
            return word();
        // ".5" is read as a number, while "." before a letter stays a symbol for "alias.column".
        if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(peek(1))))
            return number();
        if (c == u'"')
            return quoted(u'"', TokenKind::DoubleText);
        if (c == u'\'')
            return quoted(u'\'', TokenKind::SingleText);
        return symbol(c);
    }

    Token word()
    {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && isWordPart(s_[pos_]))
            ++pos_;
        return {TokenKind::Word, s_.mid(start, pos_ - start)};
    }

    Token number()
    {
        const qsizetype start = pos_;
        auto digits = [this] {
            while (pos_ < s_.size() && isAsciiDigit(s_[pos_]))
                ++pos_;
        };
        digits();
        if (peek(0) == u'.') {
            ++pos_;
            digits();
        }
        if ((peek(0) == u'e' || peek(0) == u'E')
            && (isAsciiDigit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && isAsciiDigit(peek(2))))) {
            // Skips the "e" and either its sign or its first digit; digits() reads the rest.
            pos_ += 2;
            digits();
        }
        const QString text = s_.mid(start, pos_ - start);
        // A number may not run straight into a letter, digit or dot: "12abc" gives malformed
        // "12a", "1.2.3" gives "1.2.", and "1e" (no exponent digit) gives "1e".
        if (pos_ < s_.size() && (isWordPart(s_[pos_]) || s_[pos_] == u'.'))
            refuse(QStringLiteral("malformed number \"%1\"").arg(text + s_[pos_]));
        return {TokenKind::Number, text};
    }

    Token quoted(QChar quote, TokenKind kind)
    {
        const qsizetype start = pos_++;
        QString value;
        while (true) {
            if (pos_ >= s_.size())
                refuse(QStringLiteral("unterminated text starting with %1").arg(s_.mid(start, 20)));
            const QChar c = s_[pos_++];
            // SQLite reads a statement only up to a NUL: one inside a text
            // would cut the statement short there.
            if (c == QChar(0))
                refuse(QStringLiteral("unexpected character %1").arg(shownCharacter(c)));
            if (c != quote) {
                value += c;
            } else if (peek(0) == quote) {
                value += quote;
                ++pos_;
            } else {
                break;
            }
        }
        return {kind, value};
    }

    Token symbol(QChar c)
    {
        const QChar n = peek(1);
        // Comment openers are refused before the pairs are tested, so "--" never becomes two minus
        // signs.
        if ((c == u'-' && n == u'-') || (c == u'/' && n == u'*'))
            refuse(QStringLiteral("comments are not allowed"));
        // Pairs are matched before single characters so that "<=" is not split into "<" and "=". A
        // lone "!" or "|" falls through to the refusal.
        const bool twoChars = (c == u'<' && (n == u'>' || n == u'=')) || (c == u'>' && n == u'=')
                              || (c == u'!' && n == u'=') || (c == u'|' && n == u'|');
        if (twoChars) {
            pos_ += 2;
            return {TokenKind::Symbol, s_.mid(pos_ - 2, 2)};
        }
        static const QString singles = QStringLiteral("(),.*=<>+-/?");
        if (!singles.contains(c))
            refuse(QStringLiteral("unexpected character %1").arg(shownCharacter(c)));
        ++pos_;
        return {TokenKind::Symbol, QString(c)};
    }

    // Only a reference is held: the statement must outlive the tokenizer, which the temporary in
    // tokenizeLocalSql ensures.
    const QString& s_;
    qsizetype pos_ = 0;
};

}  // namespace

std::vector<Token> tokenizeLocalSql(const QString& statement) { return Tokenizer(statement).run(); }

}  // namespace kv::data::localsql

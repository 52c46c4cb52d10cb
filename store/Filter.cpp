#include "Filter.h"
#include "SqlName.h"

#include "StoreError.h"
#include "Values.h"

#include <QDate>
#include <QTime>

namespace store {

namespace {

struct Token
{
    enum Type { End, LParen, RParen, Field, Op, Value, Parameter, Word } type = End;
    QString text;
    int pos = 0;
};

class Lexer
{
public:
    Lexer(const QString &text, bool bareNames) : m_text(text), m_bare(bareNames) {}

    Token next()
    {
        skipBlanks();
        Token t;
        t.pos = m_pos;
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('(')) {
            ++m_pos;
            t.type = Token::LParen;
        } else if (c == QLatin1Char(')')) {
            ++m_pos;
            t.type = Token::RParen;
        } else if (c == QLatin1Char('[')) {
            const int close = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
            if (close < 0)
                fail(QStringLiteral("manca la parentesi ] del nome di campo"), m_pos);
            t.type = Token::Field;
            t.text = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            m_pos = close + 1;
        } else if (c == QLatin1Char('\'')) {
            t.type = Token::Value;
            t.text = readQuoted();
        } else if (c == QLatin1Char(':')) {
            // A placeholder whose value the caller binds, so that it never
            // has to be written into the text.
            const int start = ++m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
                ++m_pos;
            if (m_pos == start)
                fail(QStringLiteral("nome del parametro mancante dopo ':'"), start - 1);
            t.type = Token::Parameter;
            t.text = m_text.mid(start, m_pos - start);
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            t.type = Token::Op;
            t.text = c;
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('=') || m_text[m_pos] == QLatin1Char('>'))
                && c != QLatin1Char('='))
                t.text += m_text[m_pos++];
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            const int start = m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
                ++m_pos;
            t.text = m_text.mid(start, m_pos - start);
            const QString lower = t.text.toLower();
            t.type = (lower == QLatin1String("and") || lower == QLatin1String("or") || !m_bare) ? Token::Word
                                                                                                : Token::Field;
        } else {
            fail(QStringLiteral("carattere inatteso '%1'").arg(c), m_pos);
        }
        return t;
    }

    [[noreturn]] void fail(const QString &what, int pos) const
    {
        throw StoreError(QStringLiteral("Filtro non valido: %1 alla posizione %2 in \"%3\"")
                             .arg(what)
                             .arg(pos + 1)
                             .arg(m_text));
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    QString readQuoted()
    {
        const int start = m_pos;
        ++m_pos;
        QString out;
        while (true) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("valore senza l'apice di chiusura"), start);
            const QChar c = m_text[m_pos++];
            if (c != QLatin1Char('\'')) {
                out += c;
                continue;
            }
            // A doubled quote stands for one quote inside the value.
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\'')) {
                out += c;
                ++m_pos;
                continue;
            }
            return out;
        }
    }

    const QString &m_text;
    bool m_bare;
    int m_pos = 0;
};

class Parser
{
public:
    Parser(const QString &text, bool bare) : m_lexer(text, bare) { advance(); }

    std::unique_ptr<FilterNode> parseAll()
    {
        auto node = parseOr();
        if (m_tok.type != Token::End)
            m_lexer.fail(QStringLiteral("testo inatteso dopo l'espressione"), m_tok.pos);
        return node;
    }

private:
    void advance() { m_tok = m_lexer.next(); }

    bool isWord(const char *w) const
    {
        return m_tok.type == Token::Word && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    std::unique_ptr<FilterNode> combine(FilterNode::Kind kind, std::unique_ptr<FilterNode> l,
                                        std::unique_ptr<FilterNode> r)
    {
        auto n = std::make_unique<FilterNode>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    std::unique_ptr<FilterNode> parseOr()
    {
        auto node = parseAnd();
        while (isWord("or")) {
            advance();
            node = combine(FilterNode::Or, std::move(node), parseAnd());
        }
        return node;
    }

    std::unique_ptr<FilterNode> parseAnd()
    {
        auto node = parsePrimary();
        while (isWord("and")) {
            advance();
            node = combine(FilterNode::And, std::move(node), parsePrimary());
        }
        return node;
    }

    std::unique_ptr<FilterNode> parsePrimary()
    {
        if (m_tok.type == Token::LParen) {
            advance();
            auto node = parseOr();
            if (m_tok.type != Token::RParen)
                m_lexer.fail(QStringLiteral("manca la parentesi di chiusura"), m_tok.pos);
            advance();
            return node;
        }
        if (m_tok.type != Token::Field)
            m_lexer.fail(m_tok.type == Token::End ? QStringLiteral("espressione incompleta")
                                                  : QStringLiteral("atteso un nome di campo"),
                         m_tok.pos);
        auto node = std::make_unique<FilterNode>();
        node->field = m_tok.text;
        if (node->field.isEmpty())
            m_lexer.fail(QStringLiteral("nome di campo vuoto"), m_tok.pos);
        advance();
        if (m_tok.type != Token::Op)
            m_lexer.fail(QStringLiteral("atteso un operatore (=, <>, >=, <=)"), m_tok.pos);
        if (m_tok.text == QLatin1String("="))
            node->op = FilterNode::Eq;
        else if (m_tok.text == QLatin1String("<>"))
            node->op = FilterNode::Ne;
        else if (m_tok.text == QLatin1String(">="))
            node->op = FilterNode::Ge;
        else if (m_tok.text == QLatin1String("<="))
            node->op = FilterNode::Le;
        else
            m_lexer.fail(QStringLiteral("operatore '%1' non ammesso").arg(m_tok.text), m_tok.pos);
        advance();
        if (m_tok.type == Token::Parameter)
            node->parameter = m_tok.text;
        else if (m_tok.type == Token::Value)
            node->value = m_tok.text;
        else
            m_lexer.fail(QStringLiteral("atteso un valore tra apici"), m_tok.pos);
        advance();
        return node;
    }

    Lexer m_lexer;
    Token m_tok;
};

QString column(const FieldDef &f)
{
    return sqlName(f.name);
}

[[noreturn]] void badValue(const FieldDef &f, const QString &value, const QString &what)
{
    throw StoreError(QStringLiteral("Filtro non valido: '%1' non è %2 per il campo [%3]").arg(value, what, f.name));
}

// Turns the quoted text of a comparison into the value of the field's type.
QVariant typedValue(const FieldDef &f, const QString &value)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::FormattedMemo:
        return value;
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = value.trimmed().toLongLong(&ok);
        if (!ok)
            badValue(f, value, QStringLiteral("un numero intero"));
        return v;
    }
    case FieldType::Float: {
        QString t = value.trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            badValue(f, value, QStringLiteral("un numero"));
        return v;
    }
    case FieldType::Boolean: {
        const QString t = value.trimmed().toLower();
        if (t == QLatin1String("true"))
            return 1LL;
        if (t == QLatin1String("false"))
            return 0LL;
        badValue(f, value, QStringLiteral("'true' o 'false'"));
    }
    case FieldType::Date: {
        const QDate d = parseItalianDate(value);
        if (!d.isValid())
            badValue(f, value, QStringLiteral("una data nel formato gg/mm/aaaa"));
        return dateToStored(d);
    }
    case FieldType::Time: {
        const QTime t = parseTime(value);
        if (!t.isValid())
            badValue(f, value, QStringLiteral("un orario nel formato hh:mm"));
        return timeToStored(t);
    }
    case FieldType::Graphic:
        break;
    }
    throw StoreError(QStringLiteral("Filtro non valido: il campo [%1] non si può confrontare").arg(f.name));
}

// The value a null field reads as: '' for texts, 0 for numbers, false for
// booleans. Dates and times have none: a null date equals only ''.
QVariant nullReading(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::FormattedMemo:
        return QString();
    case FieldType::Integer:
    case FieldType::Boolean:
        return 0LL;
    case FieldType::Float:
        return 0.0;
    default:
        return {};
    }
}

void compileCompare(const FilterNode &n, const TableDef &table, SqlCondition &out)
{
    const FieldDef *f = table.field(n.field);
    if (!f)
        throw StoreError(QStringLiteral("Filtro non valido: il campo [%1] non esiste nella tabella %2")
                             .arg(n.field, table.name));
    // Only a query binds placeholders; anywhere else one is left without a
    // value, and reading it as blank would select the wrong rows.
    if (!n.parameter.isEmpty())
        throw StoreError(QStringLiteral("Filtro non valido: nessun valore per il parametro :%1").arg(n.parameter));
    const QString col = column(*f);
    const bool isText = f->type == FieldType::String || f->type == FieldType::FormattedMemo;
    static const char *ops[] = {"=", "<>", ">=", "<="};
    const QString op = QLatin1String(ops[n.op]);

    // The empty text compares with a null field: '' is how the program
    // writes "blank".
    if (n.value.isEmpty() && !isText) {
        if (n.op == FilterNode::Eq)
            out.sql = QStringLiteral("(%1 IS NULL)").arg(col);
        else if (n.op == FilterNode::Ne)
            out.sql = QStringLiteral("(%1 IS NOT NULL)").arg(col);
        else
            throw StoreError(QStringLiteral("Filtro non valido: il valore vuoto non si confronta con %1 sul campo [%2]")
                                 .arg(op, f->name));
        return;
    }

    const QVariant v = typedValue(*f, n.value);
    const QVariant nullAs = nullReading(f->type);
    out.binds << v;
    const bool nullMatches = nullAs.isValid() && (isText ? n.value.isEmpty() : nullAs == v);

    switch (n.op) {
    case FilterNode::Eq:
        out.sql = nullMatches ? QStringLiteral("(%1 = ? OR %1 IS NULL)").arg(col) : QStringLiteral("(%1 = ?)").arg(col);
        return;
    case FilterNode::Ne:
        // A null field that does not read as the value differs from it
        // (a null date differs from every date).
        out.sql = nullMatches ? QStringLiteral("(%1 <> ?)").arg(col)
                              : QStringLiteral("(%1 IS NULL OR %1 <> ?)").arg(col);
        return;
    case FilterNode::Ge:
    case FilterNode::Le:
        if (nullAs.isValid())
            out.sql = QStringLiteral("(COALESCE(%1, ?) %2 ?)").arg(col, op);
        else
            out.sql = QStringLiteral("(%1 %2 ?)").arg(col, op); // a null date is in no range
        if (nullAs.isValid())
            out.binds.insert(out.binds.size() - 1, nullAs);
        return;
    }
}

void compileNode(const FilterNode &n, const TableDef &table, SqlCondition &out)
{
    if (n.kind == FilterNode::Compare) {
        compileCompare(n, table, out);
        return;
    }
    SqlCondition l, r;
    compileNode(*n.left, table, l);
    compileNode(*n.right, table, r);
    out.sql = QStringLiteral("(%1 %2 %3)").arg(l.sql, n.kind == FilterNode::And ? QStringLiteral("AND") : QStringLiteral("OR"), r.sql);
    out.binds = l.binds + r.binds;
}

} // namespace

std::unique_ptr<FilterNode> Filter::parse(const QString &text, bool bareNames)
{
    if (text.trimmed().isEmpty())
        throw StoreError(QStringLiteral("Filtro non valido: espressione vuota"));
    return Parser(text, bareNames).parseAll();
}

SqlCondition Filter::compile(const FilterNode &node, const TableDef &table)
{
    SqlCondition out;
    compileNode(node, table, out);
    return out;
}

SqlCondition Filter::compile(const QString &text, const TableDef &table, bool bareNames)
{
    return compile(*parse(text, bareNames), table);
}

QString Filter::written(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

QString Filter::text(const QList<FilterTerm> &terms)
{
    static const char *const ops[] = {"=", "<>", ">=", "<="};
    QStringList parts;
    for (const FilterTerm &term : terms)
        parts << QStringLiteral("[%1]%2%3").arg(term.field, QLatin1String(ops[term.op]), quote(written(term.value)));
    if (parts.size() == 1)
        return parts.constFirst();
    for (QString &part : parts)
        part = QLatin1Char('(') + part + QLatin1Char(')');
    return parts.join(QStringLiteral(" and "));
}

std::unique_ptr<FilterNode> Filter::tree(const QList<FilterTerm> &terms)
{
    std::unique_ptr<FilterNode> root;
    for (const FilterTerm &term : terms) {
        auto leaf = std::make_unique<FilterNode>();
        leaf->kind = FilterNode::Compare;
        leaf->field = term.field;
        leaf->op = term.op;
        leaf->value = written(term.value);
        if (!root) {
            root = std::move(leaf);
            continue;
        }
        auto both = std::make_unique<FilterNode>();
        both->kind = FilterNode::And;
        both->left = std::move(root);
        both->right = std::move(leaf);
        root = std::move(both);
    }
    return root;
}

QString Filter::quote(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace store

#include "DbRichEdit.h"

#include "FieldLink.h"
#include "store/Field.h"

#include <QAction>
#include <QFocusEvent>
#include <QTextCharFormat>
#include <QTextCursor>

namespace ui {

DbRichEdit::DbRichEdit(QWidget *parent)
    : QTextEdit(parent), m_link(new FieldLink(this, [this] { onCursorNotice(); }))
{
    setAcceptRichText(true);
    // Tab goes to the next box, as everywhere in a form; the page's own
    // order must not end inside a memo.
    setTabChangesFocus(true);
    m_bold = makeAction(tr("Grassetto"), QKeySequence::Bold, "boldAction");
    m_italic = makeAction(tr("Corsivo"), QKeySequence::Italic, "italicAction");
    m_underline = makeAction(tr("Sottolineato"), QKeySequence::Underline, "underlineAction");
    connect(m_bold, &QAction::triggered, this, [this](bool on) {
        applyFormat([](QTextCharFormat &f, bool b) { f.setFontWeight(b ? QFont::Bold : QFont::Normal); }, on);
    });
    connect(m_italic, &QAction::triggered, this, [this](bool on) {
        applyFormat([](QTextCharFormat &f, bool b) { f.setFontItalic(b); }, on);
    });
    connect(m_underline, &QAction::triggered, this, [this](bool on) {
        applyFormat([](QTextCharFormat &f, bool b) { f.setFontUnderline(b); }, on);
    });
    connect(this, &QTextEdit::textChanged, this, &DbRichEdit::onUserChange);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &DbRichEdit::showFormatAt);
    connect(m_link, &FieldLink::fieldWritten, this, [this] {
        if (!m_pending)
            refresh();
    });
}

QAction *DbRichEdit::makeAction(const QString &text, const QKeySequence &key, const char *name)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
}

void DbRichEdit::bind(store::DataSource *source, const QString &fieldName)
{
    m_link->bind(source, fieldName);
}

void DbRichEdit::bind(store::DataSource *source)
{
    m_link->bind(source, dataField());
}

QString DbRichEdit::dataField() const
{
    return m_link->fieldName();
}

void DbRichEdit::setDataField(const QString &fieldName)
{
    m_link->setFieldName(fieldName);
}

store::Field *DbRichEdit::field() const
{
    return m_link->field();
}

void DbRichEdit::onCursorNotice()
{
    if (m_pending && m_link->isEditing())
        return;
    refresh();
}

void DbRichEdit::refresh()
{
    m_pending = false;
    m_loading = true;
    store::Field *f = m_link->field();
    const QString text = f ? f->asString() : QString();
    // Memos typed as plain text stay plain; stored HTML is shown formatted.
    if (Qt::mightBeRichText(text))
        setHtml(text);
    else
        setPlainText(text);
    m_loading = false;
    showFormatAt();
}

void DbRichEdit::onUserChange()
{
    if (m_loading || m_pending)
        return;
    m_pending = true;
    if (!m_link->startEdit())
        refresh();
}

void DbRichEdit::applyFormat(const std::function<void(QTextCharFormat &, bool)> &change, bool on)
{
    QTextCharFormat format;
    change(format, on);
    // On a selection it formats the selection; otherwise what is typed next.
    mergeCurrentCharFormat(format);
}

void DbRichEdit::showFormatAt()
{
    const QTextCharFormat f = currentCharFormat();
    m_bold->setChecked(f.fontWeight() >= QFont::Bold);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
}

bool DbRichEdit::commit()
{
    if (!m_pending)
        return true;
    if (!m_link->isEditing()) {
        refresh();
        return false;
    }
    const QString html = document()->isEmpty() ? QString() : toHtml();
    m_pending = false;
    const bool ok = m_link->write([&html](store::Field &f) { f.setAsString(html); });
    if (!ok)
        refresh();
    return ok;
}

void DbRichEdit::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason)
        commit();
    QTextEdit::focusOutEvent(event);
}

} // namespace ui

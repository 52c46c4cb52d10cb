#pragma once

#include <QKeySequence>
#include <QTextEdit>
#include <functional>

class QAction;
class QTextCharFormat;

namespace store {
class DataSource;
class Field;
}

// A formatted-memo editor: the field holds HTML text; typing puts the
// cursor in edit state and leaving the editor writes the field. Bold,
// italic and underline are actions a window can put on a tool bar.

namespace ui {

class FieldLink;

class DbRichEdit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit DbRichEdit(QWidget *parent = nullptr);

    void bind(store::DataSource *source, const QString &fieldName);
    void bind(store::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    store::Field *field() const;

    QAction *boldAction() const { return m_bold; }
    QAction *italicAction() const { return m_italic; }
    QAction *underlineAction() const { return m_underline; }

    bool hasPendingText() const { return m_pending; }
    bool commit();
    void refresh();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onUserChange();
    void onCursorNotice();
    void applyFormat(const std::function<void(QTextCharFormat &, bool)> &change, bool on);
    void showFormatAt();
    QAction *makeAction(const QString &text, const QKeySequence &key, const char *name);

    FieldLink *m_link;
    QAction *m_bold, *m_italic, *m_underline;
    bool m_pending = false;
    bool m_loading = false;
};

} // namespace ui

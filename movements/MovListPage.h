#pragma once

#include "MovFilter.h"

#include <QWidget>
#include <memory>

namespace Ui {
class MovListPage;
}
class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class DbGrid;
}

// One list page of the movement register (general, interventions, repairs,
// sales): its filter panel, command bar, grid with the side panel and the
// tabs of the current movement's articles and verification records. The
// four pages share this layout; the window decides what their buttons do.

class MovListPage : public QWidget
{
    Q_OBJECT
public:
    explicit MovListPage(QWidget *parent = nullptr);
    ~MovListPage() override;

    // A kind page: its label, its hidden type field holding the kind and
    // the shorter captions of its command bar.
    void setKind(const QString &label, const QString &kind);
    bool isKindPage() const { return !m_kind.isEmpty(); }
    const QString &kind() const { return m_kind; }

    movements::FilterPanelValues panelValues() const;
    void clearPanel(); // "Pulisci"
    // The drop-down lists of the panel; the four pages share one model each.
    void setLists(QAbstractItemModel *clients, QAbstractItemModel *technicians, QAbstractItemModel *kinds);

    ui::DbGrid *grid() const;
    ui::DbGrid *verificationGrid() const;
    ui::DbGrid *linesGrid() const { return m_linesGrid; }
    QPushButton *button(const char *name) const;
    QWidget *sidePanel() const;
    QComboBox *typeField() const;

private:
    std::unique_ptr<Ui::MovListPage> ui;
    QString m_kind;
    ui::DbGrid *m_linesGrid = nullptr;
};

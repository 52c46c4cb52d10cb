#pragma once

#include "Archive.h"
#include "Field.h"
#include "Filter.h"
#include "RowBuffer.h"
#include "RowList.h"
#include "Statements.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

// A cursor on one table of a year archive: a current row over the visible
// rows (filter and master link applied) in the chosen index order, with
// browse, edit and insert states, events and persistent fields. Rows are
// read from SQLite as the cursor moves; only their row ids are kept.

namespace store {

class DataSource;

class Cursor : public QObject, public ArchiveListener
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields };
    using Bookmark = qint64;
    using Event = std::function<void(Cursor &)>;

    explicit Cursor(QObject *parent = nullptr);
    ~Cursor() override;

    // Set-up: folder and table only while closed.
    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }
    void setTableName(const QString &name);
    const QString &tableName() const { return m_tableName; }
    const TableDef *tableDef() const { return m_table; }
    // Row order: a named index of the table, or a ";" separated field list
    // that an index covers; neither means primary-key order. The current row
    // stays current.
    void setIndexName(const QString &name);
    const QString &indexName() const { return m_indexName; }
    void setIndexFieldNames(const QString &fields);
    const QString &indexFieldNames() const { return m_indexFieldNames; }
    // Setting a filter that cannot be parsed, or switching filtering on with
    // one, fails at that moment.
    void setFilter(const QString &text);
    const QString &filter() const { return m_filterText; }
    void setFiltered(bool filtered);
    bool filtered() const { return m_filtered; }
    // Sets the filter text and switches filtering on in one step, with one
    // requery; a text that cannot be parsed fails and leaves the cursor's
    // filter as it was. Values go into the text through Filter::quote.
    void applyFilter(const QString &text);
    // The same from typed parts, joined with "and": nothing to parse, and
    // filter() gives back the text that parses to the same terms.
    void applyFilter(const QList<FilterTerm> &terms);
    // Detail of a master: the leading fields of this cursor's index equal the
    // master's `masterFields` (";" separated) on the master's current row.
    void setMasterSource(DataSource *master, const QString &masterFields);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Persistent fields. Without declared data fields every column of the
    // table is a field; a cursor may declare a subset.
    Field *addField(const QString &name);
    void addAllFields();
    Field *addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          Cursor *lookupCursor, const QString &lookupKeyFields, const QString &resultField);
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *findField(const QString &name) const;
    Field *fieldByName(const QString &name) const; // throws when absent
    const std::vector<Field *> &fields() const { return m_fieldList; }

    Event afterInsert, beforePost, afterPost, onCalcFields;

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty();
    int recordCount();
    int recNo(); // 0-based position of the current row, -1 when none
    // Moves to the row at a 0-based position among the visible rows (a grid
    // selecting a line); positions past the end go to the last row.
    void setRecNo(int position);

    Bookmark bookmark();
    void gotoBookmark(Bookmark bookmark);
    bool bookmarkValid(Bookmark bookmark);

    // fieldNames may hold several ";" separated names with a QVariantList.
    bool locate(const QString &fieldNames, const QVariant &values, bool partialKey = false);

    void append();
    void edit();
    void post();
    void cancel();
    void deleteRow();
    // Deletes every visible row at once, in one transaction.
    void deleteAllRows();
    void refresh();
    void flush();
    void checkBrowseMode(); // posts a pending change, or cancels an untouched one

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Values of any visible row without moving the current row (for grids).
    // Calculated fields are computed by running the calculate event on it.
    QVariantList rowValues(int position);
    // The given fields of every visible row, in order, each line as
    // rowValues gives it; data fields are read in one pass (a list box
    // filled from a table of thousands of rows).
    QList<QVariantList> visibleValues(const QStringList &fieldNames);

    // `field` was just given `value` as the last one plus one (Utility::nextId,
    // a document's number), counted among the rows with this row's `scope`
    // fields. On a year several desks share, the post makes sure no other
    // desk took it meanwhile, and takes the next free one if so.
    void noteAllocated(const QString &field, const QVariant &value, const QStringList &scope = {}) const;

    std::shared_ptr<Archive> archive() const { return m_archive; }
    qint64 currentRowId() const { return m_buffer.rowid(); }
    bool isModified() const { return m_modified; }

    void archiveWillWrite(const QString &table) override;

signals:
    void rowChanged();
    void rowsChanged();
    void stateChanged();
    void fieldChanged(store::Field *field);

protected:
    // Extra condition and order of a local SQL query over the table.
    void setQueryParts(const SqlCondition &condition, const QStringList &orderFields);

private:
    friend class Field;

    // field access for Field
    QVariant fieldValue(const Field &field);
    void setFieldValue(Field &field, const QVariant &value);

    // Sets the filter text, parsing it first when `parseNow` (a text that
    // cannot be parsed then throws and changes nothing).
    void replaceFilter(const QString &text, bool parseNow);
    void checkOpen() const;
    void checkClosed(const char *what) const;
    void reorder(const QString &indexName, const QString &fieldNames);
    void resolveFields();
    void buildQueries();
    QStringList orderFieldList() const;
    Statements statements() const;
    // statements().firstMatch with its text kept for the next call of the same shape.
    SqlStatement firstMatch(const SqlCondition &extra, const std::string &columns) const;
    EngineStatement &prepared(const SqlStatement &sql); // kept for reuse, values bound
    QList<QVariant> masterValues(bool *hasMaster) const;

    // the row list and the buffer together
    void restartScan();
    void readScanColumn(const DataColumn &column);
    void fillMissingById();
    void dropScan(); // the buffer takes the scan's row first
    bool stepScan(bool leavingCurrent = false);
    bool fetchUpTo(int position, bool leavingCurrent = false);
    void ensureComplete();
    void ensurePositionKnown();
    bool readRow(int position);
    bool loadRowById(qint64 rowid);
    void materializeBuffer();
    void moveToPosition(int position, int direction);
    void setEmpty();

    // Where the cursor stands and what its buffer holds, to put it back.
    struct Place
    {
        int pos = -1;
        bool posKnown = true, offList = false, eof = true, bof = true;
        RowBuffer::Saved buffer;
    };
    friend class PlaceKeeper;
    friend class RowSwap;
    Place place();
    void restorePlace(const Place &place);
    void aboutToMove();
    void checkPosition() const;

    QVariant lookupValue(const Field &field);
    void ensureCalculated();
    void runCalc();
    QVariant lookupFor(const QStringList &keyFields, const QVariantList &keys, const QString &resultField);

    void notifyRow();
    void notifyRows();
    void notifyState();
    void notifyField(Field *field);
    void setState(State state);
    void checkEmptyKey(qint64 rowid);
    qint64 readVersion(qint64 rowid);
    void allocateFreeValues(qint64 rowid);
    [[noreturn]] void refuseOvertakenPost(qint64 rowid);
    void onMasterChanged();
    void requery(); // the visible rows changed: back to the first, controls told

    QString m_folder, m_tableName, m_indexName, m_indexFieldNames, m_filterText;
    bool m_filtered = false;
    bool m_readOnly = false;
    std::unique_ptr<FilterNode> m_filterTree;
    SqlCondition m_filterSql, m_querySql;
    QStringList m_queryOrder;
    QPointer<DataSource> m_master;
    QStringList m_masterFields;
    QList<QVariant> m_linkValues; // master values the rows were read for
    std::vector<QMetaObject::Connection> m_masterConnections;

    const TableDef *m_table = nullptr;
    std::shared_ptr<Archive> m_archive;
    std::vector<std::unique_ptr<Field>> m_ownedFields;
    std::vector<Field *> m_fieldList;
    std::vector<Field *> m_dataFields;
    mutable QHash<QString, Field *> m_fieldByName; // findField's answers, by the name as asked
    mutable QHash<QString, std::string> m_matchTexts; // firstMatch's texts, by shape
    // What lookupFor makes of its key and result names, made once per shape:
    // a grid asks for a looked-up name on every line it reads.
    struct LookupShape
    {
        std::vector<const FieldDef *> keys;
        QString condition; // "k1 = ? AND k2 = ?"
        std::string column;
    };
    QHash<QString, LookupShape> m_lookupShapes;
    bool m_fieldsDeclared = false;
    bool m_hasCalc = false;

    State m_state = State::Inactive;
    QStringList m_dataColumns; // names of m_dataFields, in order
    std::string m_columnText;  // the same as a statement lists them
    Statements::Dialect m_dialect = Statements::Dialect::Sqlite;
    bool m_versioned = false;  // rows carry a version other desks' posts raise
    qint64 m_readVersion = 0;  // the version of the row being edited, as read
    std::string m_versionSql;
    struct Allocation
    {
        QVariant value;
        QStringList scope;
    };
    mutable QHash<QString, Allocation> m_allocated; // by field name as the table spells it
    std::string m_selectById, m_insertSql, m_updateSql, m_deleteSql, m_sortKeySql, m_emptyKeySql;

    std::vector<DataColumn> m_columns; // m_dataFields as the list and the buffer read them
    RowList m_list;
    RowBuffer m_buffer; // the current row; its rowid is the cursor's

    int m_pos = -1;
    bool m_posKnown = true;
    bool m_offList = false; // current row not visible; m_pos is the row before its place
    bool m_eof = true, m_bof = true;
    bool m_inCalc = false;
    QVariantList m_savedBuffer; // for Cancel of an edit
    qint64 m_insertReturnRow = 0;
    bool m_modified = false;
    int m_disableCount = 0;
    int m_silentCount = 0; // moved for a grid's reading of another row: no one is told
    bool m_pendingRowsNotice = false;
};

} // namespace store

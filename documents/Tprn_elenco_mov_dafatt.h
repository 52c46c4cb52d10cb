#pragma once

#include "reports/Report.h"

#include <memory>

namespace store {
class Cursor;
class Tdm;
}

// The list of the movements to be invoiced: each movement's client, address
// and invoicing texts, the meter when the movement carries it into the
// document, and its articles. Its views of the movements and their articles
// are its own, open only while it is shown.

class Tprn_elenco_mov_dafatt : public reports::Report
{
public:
    explicit Tprn_elenco_mov_dafatt(store::Tdm &dm);
    ~Tprn_elenco_mov_dafatt() override;

    // Opens the views on the data module's year archive with the invoicing
    // filter; closeViews() gives them up.
    void openViews();
    void closeViews();

private:
    QString movText(const char *field) const;
    QString lookup(store::Cursor *table, const char *key, const char *movField, const char *result) const;

    store::Tdm &m_dm;
    std::unique_ptr<store::Cursor> m_movements, m_articles;
    int m_number = 0;
};

#pragma once

#include "reports/Report.h"

#include <QString>
#include <functional>

namespace store {
class Tdm;
}

// The three printouts of the movement register, on the data module's
// cursors: the list of the movements shown (under the filter in force),
// the appointments among them, and the work sheet of the current movement
// that the technician takes along and has signed.

namespace movements {

// The maker's web address in the lists' footers: the INI file's
// "Stampe/SitoWeb" when set, else kDefaultWebAddress. Tests replace it.
extern const QString kDefaultWebAddress;
extern std::function<QString()> makerWebAddress;

class TPrn_elencomov : public reports::Report
{
public:
    // `filterText` is the last filter text, printed beside the title.
    TPrn_elencomov(store::Tdm &dm, QString filterText);

private:
    store::Tdm &m_dm;
    QString m_filterText;
};

class TPrn_appuntamenti : public reports::Report
{
public:
    TPrn_appuntamenti(store::Tdm &dm, QString filterText);

private:
    store::Tdm &m_dm;
    QString m_filterText;
};

class TPrn_fogliolavoro : public reports::Report
{
public:
    explicit TPrn_fogliolavoro(store::Tdm &dm);

private:
    store::Tdm &m_dm;
};

// The footer the two lists share: a rule and the maker's web address.
void addWebFooter(reports::Band &footer);

} // namespace movements

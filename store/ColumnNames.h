#pragma once

#include <QLatin1String>

// The names of the columns that code reads by name, each written once, table
// by table. The stored spelling stays as the archives on disk have it (the
// client is Id_esercizio in the clients and their articles, ID_ESERCIZIO in
// movements and verification records, ID_CLIENTE in contracts, Id_cliente in
// documents): code names the role, the constant carries the spelling.

namespace store::columns {

namespace esercizio {
inline constexpr char table[] = "esercizio";
inline constexpr char id[] = "Id_esercizio";
inline constexpr char name[] = "Ragione_sociale";
inline constexpr char piva[] = "Piva";
inline constexpr char cf[] = "Cf";
inline constexpr char destinationCode[] = "CodiceDestinatario";
} // namespace esercizio

namespace articoli {
inline constexpr char table[] = "articoli";
inline constexpr char id[] = "Id";
inline constexpr char clientId[] = "Id_esercizio";
inline constexpr char modelId[] = "Id_ms";
inline constexpr char serial[] = "Matricola";
inline constexpr char address[] = "Indirizzo";
inline constexpr char inStock[] = "Giacenza_sn";
} // namespace articoli

namespace ms {
inline constexpr char table[] = "ms";
inline constexpr char id[] = "Id_ms";
inline constexpr char name[] = "Denominazione_ms";
} // namespace ms

namespace mov {
inline constexpr char table[] = "mov";
inline constexpr char clientId[] = "ID_ESERCIZIO";
inline constexpr char date[] = "Data";
} // namespace mov

namespace misurazioni {
inline constexpr char table[] = "misurazioni";
inline constexpr char clientId[] = "ID_ESERCIZIO";
inline constexpr char quarter[] = "TRIMESTRE";
} // namespace misurazioni

namespace doc {
inline constexpr char clientId[] = "Id_cliente";
} // namespace doc

namespace ele_contratti {
inline constexpr char table[] = "ele_contratti";
inline constexpr char id[] = "ID";
inline constexpr char clientId[] = "ID_CLIENTE";
inline constexpr char typeId[] = "ID_CONTRATTO";
inline constexpr char validTo[] = "VAL_AL";
} // namespace ele_contratti

namespace linee_contratti {
inline constexpr char table[] = "LINEE_CONTRATTI";
inline constexpr char id[] = "ID";
inline constexpr char contractId[] = "ID_ELENCO";
inline constexpr char modelId[] = "Id_ms";
inline constexpr char serial[] = "MATRICOLA";
inline constexpr char address[] = "Indirizzo";
inline constexpr char description[] = "DESCRIZIONE";
} // namespace linee_contratti

namespace tipi_contratti {
inline constexpr char table[] = "tipi_contratti";
inline constexpr char id[] = "Id";
} // namespace tipi_contratti

namespace impostazioni {
inline constexpr char table[] = "impostazioni";
} // namespace impostazioni

namespace tipi_pagamento {
inline constexpr char table[] = "tipi_pagamento";
inline constexpr char description[] = "Descrizione";
} // namespace tipi_pagamento

} // namespace store::columns

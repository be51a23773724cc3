// The in-memory tables of the price-list consultation screen: the item record shared by the
// product and supplier views and their staging tables, the side tables (price lists, supplier
// adjustment periods, payment terms, procurement parameters), the data sources that bind them,
// and the SQL texts of the two host queries. Plain C++ so that it is testable without widgets;
// the screen owns one instance.
#pragma once

#include "clientdataset.h"

#include <string>
#include <string_view>
#include <vector>

namespace Cli_sup03000 {

//! One column of a table as the screen declares it.
struct FieldDef
{
    const char* name;
    platform::TFieldType type;
    int size = 0; //!< characters, texts only
    platform::TFieldKind kind = platform::TFieldKind::Data;
    const char* label = "";
    const char* displayFormat = "";
    const char* editFormat = "";
    bool hidden = false;
    bool readOnly = false;
    int displayWidth = 0;
    const char* origin = "";
    platform::TAlignment alignment = platform::TAlignment::Left;
    bool alignmentGiven = false; //!< false: the type's default alignment
};

//! The fields of the price-list item record (platform::ItemRecord), in the order of cdsProduto.
const std::vector<FieldDef>& itemRecordFields();
//! The data fields of the item record (the columns of an item packet), in record order.
std::vector<FieldDef> itemRecordDataFields();

//! Fields of the side tables, in table order.
const std::vector<FieldDef>& listasPrFields();
const std::vector<FieldDef>& perAjusteFornFields();
const std::vector<FieldDef>& prazoPgtoFields();
const std::vector<FieldDef>& paraSupriFields();

//! Host queries: one line per entry, in order.
const std::vector<std::string>& qryRegiaoSql();
//! qryFilial carries a text per database dialect; the default and Oracle texts are the same.
const std::vector<std::string>& qryFilialSqlDefault();
const std::vector<std::string>& qryFilialSqlOracle();
const std::vector<std::string>& qryFilialSqlMSSQL();
//! Result fields of the queries (the hidden region code of qryFilial is the component "CD").
const std::vector<FieldDef>& qryRegiaoFields();
const std::vector<FieldDef>& qryFilialFields();

//! Adds the fields described by defs to a closed table, applying their settings.
void defineFields(platform::TClientDataSet& table, const std::vector<FieldDef>& defs);

//! The tables and data sources of the screen. dtsPadrao belongs to the base screen; the screen
//! binds it to cdsProduto.
class ConsListPrecData
{
public:
    ConsListPrecData();
    ConsListPrecData(const ConsListPrecData&) = delete;
    ConsListPrecData& operator=(const ConsListPrecData&) = delete;

    //! Makes mask the edit mask of CDARVPROD and CDPRODARVOL in both views' tables.
    void setProductCodeMask(const std::string& mask);

    platform::TClientDataSet cdsProduto{"cdsProduto"};
    platform::TClientDataSet cdsFornecedor{"cdsFornecedor"};
    platform::TClientDataSet cdsProdutoAux{"cdsProdutoAux"};
    platform::TClientDataSet cdsFornecedorAux{"cdsFornecedorAux"};
    platform::TClientDataSet cdsListasPr{"cdsListasPr"};
    platform::TClientDataSet cdsPerAjusteForn{"cdsPerAjusteForn"};
    platform::TClientDataSet cdsPrazoPgto{"cdsPrazoPgto"};
    platform::TClientDataSet cdsParaSupri{"cdsParaSupri"};

    platform::TDataSource dtsFornecedor{"dtsFornecedor"};
    platform::TDataSource dtsListasPr{"dtsListasPr"};
    platform::TDataSource dtsPrazoPgto{"dtsPrazoPgto"};
};

} // namespace Cli_sup03000

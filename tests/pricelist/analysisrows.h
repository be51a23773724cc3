// Small views for the analysis tests (spread, scorecard, filters): items of a few products and
// suppliers loaded into cdsProduto with the prices and marks the screen computes. The best-price
// mark tests load their own rows against the same adjustment periods.
#pragma once

#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_datasets.h"
#include "itempacket.h"

#include <optional>
#include <string>
#include <vector>

namespace pricelisttest {

//! One item row: product, supplier, unit price (none: null), PI percentage, brand.
struct AnalysisItem
{
    const char* product;
    const char* supplier;
    std::optional<double> unitPrice;
    double pi = 0;
    const char* brand = "M1";
};

//! Adjustment periods: F1 +10 % in 0001, F2 -10 % in 0001 (PI deducted), F3 +50 % in 0002 only.
inline std::string analysisPeriodsPacket()
{
    auto s = [](const char* v) { return Value(std::string(v)); };
    return packetOf(Cli_sup03000::perAjusteFornFields(), {{{"CDFORNECED", s("F1")},
                                                           {"CDFILIAL", s("0001")},
                                                           {"VRPERAJTFORNFIL", 10.0},
                                                           {"IDCONSPERPIAJPR", s("N")}},
                                                          {{"CDFORNECED", s("F2")},
                                                           {"CDFILIAL", s("0001")},
                                                           {"VRPERAJTFORNFIL", -10.0},
                                                           {"IDCONSPERPIAJPR", s("S")}},
                                                          {{"CDFORNECED", s("F3")},
                                                           {"CDFILIAL", s("0002")},
                                                           {"VRPERAJTFORNFIL", 50.0},
                                                           {"IDCONSPERPIAJPR", s("N")}}});
}

//! cdsProduto of data holding the items in item order, priced for branch and with best computed.
inline void loadAnalysisItems(Cli_sup03000::ConsListPrecData& data, Cli_sup03000::BestPrices& best,
                              const std::vector<AnalysisItem>& items, const std::string& branch)
{
    data.cdsPerAjusteForn.LoadFromPacket(analysisPeriodsPacket());
    std::vector<ItemRow> rows;
    int n = 0;
    for (const AnalysisItem& item : items) {
        ItemRow row{{"CDPRODUTO", std::string(item.product)},
                    {"CDFORNECED", std::string(item.supplier)},
                    {"NMFANTFORN", std::string("Forn ") + item.supplier},
                    {"CDMARCA", std::string(item.brand)},
                    {"NMMARCA", std::string("Marca ") + item.brand},
                    {"VRPERPIFORN", item.pi},
                    // Keeps the rows in item order under ORDENA.
                    {"NMPRODUTO", std::string(1, static_cast<char>('A' + n++))}};
        if (item.unitPrice)
            row["VRPRECUNIITM"] = *item.unitPrice;
        rows.push_back(row);
    }
    data.cdsProduto.OnCalcFields = [&data, &best, branch](platform::TClientDataSet& t) {
        Cli_sup03000::calculateItemPrices(t, data.cdsPerAjusteForn, branch);
        Cli_sup03000::calculateComparison(t, best);
        Cli_sup03000::calculateSpread(t, best);
    };
    data.cdsProduto.LoadFromPacket(itemPacket(rows));
    best.compute(data.cdsProduto, data.cdsPerAjusteForn, branch);
}

} // namespace pricelisttest

/*
 * Works out what an item's price is worth if paid today, by discounting its instalments at a
 * monthly rate. calculatePresentValue takes the payable price, gets a schedule from itemSchedule
 * and passes both to presentValue. The schedule comes from the loaded PaymentTerms, from
 * fixedDaySchedule or from a single payment today, depending on the item's payment mode.
 * PaymentTerms has to be loaded before items of mode "V" are calculated, otherwise their result is
 * cleared.
 */
#include "Cli_sup03000_presentvalue.h"

#include "Cli_sup03000_bestprice.h"
#include "format.h"

#include <QStringList>
#include <cmath>

using platform::TClientDataSet;
using platform::TFieldType;

namespace Cli_sup03000 {

namespace {

// Both the terms table and the items table are read through this list, so each needs all six
// fields, and the field order must be the same for both.
constexpr const char* kKeyFields[] = {"CDFILIAL",  "NRCOLEPRECO", "CDFORNECED",
                                      "CDPRODUTO", "CDMARCA",     "CDREGIAO"};

std::string keyOf(const TClientDataSet& table)
{
    std::string key;
    for (const char* field : kKeyFields) {
        key += table.FieldByName(field).AsString();
        // The separator keeps neighbouring fields apart: "1" then "23" must not give the same key
        // as "12" then "3".
        key += '\x1f';
    }
    return key;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

QString number(const char* pattern, double value)
{
    return QString::fromStdString(platform::FormatFloat(pattern, value));
}

} // namespace

std::optional<double> presentValue(double price, const std::vector<Instalment>& schedule,
                                   double monthlyRate)
{
    double total = 0;
    for (const Instalment& i : schedule)
        total += i.percent;
    // Stops an empty schedule or a zero total before the division below; written as a negation so
    // that NaN is refused too.
    if (!(total > 0))
        return std::nullopt;
    const double growth = 1 + monthlyRate / 100;
    double value = 0;
    // Dividing by the total lets percentages that do not add up to 100 still cover the whole
    // price. Price 100, halves at 0 and 30 days, rate 2: 50 + 50 / 1.02 = 99.02. Days are
    // fractional months here, so 45 days discount by 1.5 months.
    for (const Instalment& i : schedule)
        value += price * (i.percent / total) * std::pow(growth, -i.days / 30);
    return value;
}

std::vector<Instalment> fixedDaySchedule(platform::TDateTime today, int day, int count,
                                         bool firstNextMonth)
{
    int year = 0, month = 0, todayDay = 0;
    platform::DecodeDate(today, year, month, todayDay);
    // Drops the time of day, so the differences below are whole days.
    const double start = std::floor(today);
    // A due day equal to today stays in this month with 0 days. Day 5 seen on 10 May moves to
    // June; day 31 seen on 30 April is cut to 30 and falls today.
    if (firstNextMonth || std::min(day, daysInMonth(year, month)) < todayDay) {
        month = month % 12 + 1;
        year += month == 1 ? 1 : 0;
    }
    // A missing or zero count means one instalment, which also keeps 100.0 / count defined.
    count = std::max(count, 1);
    std::vector<Instalment> schedule;
    for (int k = 0; k < count; ++k) {
        // The day is cut for each month afresh, so day 31 gives 31 January, 28 February, 31 March.
        const double date =
            platform::EncodeDate(year, month, std::min(day, daysInMonth(year, month)));
        schedule.push_back({100.0 / count, date - start});
        month = month % 12 + 1;
        year += month == 1 ? 1 : 0;
    }
    return schedule;
}

const std::vector<FieldDef>& PaymentTerms::fields()
{
    static const std::vector<FieldDef> defs = {
        {.name = "CDFILIAL", .type = TFieldType::String, .size = 4},
        {.name = "NRCOLEPRECO", .type = TFieldType::String, .size = 10},
        {.name = "CDFORNECED", .type = TFieldType::String, .size = 21},
        {.name = "CDPRODUTO", .type = TFieldType::String, .size = 10},
        {.name = "CDMARCA", .type = TFieldType::String, .size = 5},
        {.name = "CDREGIAO", .type = TFieldType::String, .size = 3},
        {.name = "VRPERCPGTCOL", .type = TFieldType::Float},
        {.name = "NRDIASPGTCOL", .type = TFieldType::Float},
    };
    return defs;
}

void PaymentTerms::load(TClientDataSet& terms, std::string selection)
{
    clear();
    // These references are taken once and read the row the cursor is on, so their values change
    // with each Next().
    const platform::TField& percent = terms.FieldByName("VRPERCPGTCOL");
    const platform::TField& days = terms.FieldByName("NRDIASPGTCOL");
    for (terms.First(); !terms.Eof(); terms.Next())
        m_byItem[keyOf(terms)].push_back({percent.AsFloat(), days.AsFloat()});
    m_selection = std::move(selection);
}

void PaymentTerms::clear()
{
    m_byItem.clear();
    m_selection.clear();
}

// Looks up the current row of items; the pointer lasts only until the next load or clear.
const std::vector<Instalment>* PaymentTerms::find(const TClientDataSet& items) const
{
    const auto it = m_byItem.find(keyOf(items));
    return it == m_byItem.end() ? nullptr : &it->second;
}

std::optional<std::vector<Instalment>>
itemSchedule(const TClientDataSet& items, const PaymentTerms& terms, platform::TDateTime today)
{
    const std::string mode = items.FieldByName("IDTPFOPGTCOL").AsString();
    if (mode == "V") {
        const std::vector<Instalment>* found = terms.find(items);
        return found ? std::optional(*found) : std::nullopt;
    }
    if (mode == "F") {
        const platform::TField& day = items.FieldByName("NRDIAPGFXCOL");
        // Days outside 1 to 31 give no schedule; 29 to 31 are fitted to short months later.
        if (day.IsNull() || day.AsFloat() < 1 || day.AsFloat() > 31)
            return std::nullopt;
        return fixedDaySchedule(today, static_cast<int>(day.AsFloat()),
                                static_cast<int>(items.FieldByName("NRPARCPGTCOL").AsFloat()),
                                items.FieldByName("IDUTDIAPGCOL").AsString() == "E");
    }
    // An empty or all-space mode counts as full payment today, while an unknown letter gives no
    // schedule.
    if (mode.find_first_not_of(' ') == std::string::npos)
        return std::vector<Instalment>{{100, 0}};
    return std::nullopt;
}

void calculatePresentValue(TClientDataSet& items, const PaymentTerms& terms,
                           platform::TDateTime today, double monthlyRate)
{
    platform::TField& target = items.FieldByName("VRPRECAVISTA");
    const std::optional<double> price = payablePrice(items.FieldByName("VRPRECUNIITM").IsNull(),
                                                     items.FieldByName("VRPRECAJUST").AsFloat());
    // Each step runs only if the one before gave a value; any gap ends in Clear(), so no stale
    // price remains in the row.
    const std::optional<std::vector<Instalment>> schedule =
        price ? itemSchedule(items, terms, today) : std::nullopt;
    const std::optional<double> value =
        schedule ? presentValue(*price, *schedule, monthlyRate) : std::nullopt;
    if (value)
        target.SetAsFloat(*value);
    else
        target.Clear();
}

// Percentages appear as stored, not rescaled to the total as presentValue does.
QString scheduleTooltip(const std::vector<Instalment>& schedule, double monthlyRate,
                        std::optional<double> value)
{
    QStringList parts;
    for (const Instalment& i : schedule) {
        parts << (i.days == 0 ? QStringLiteral("%1 % a vista").arg(number("0.##", i.percent))
                              : QStringLiteral("%1 % em %2 dias")
                                    .arg(number("0.##", i.percent), number("0", i.days)));
    }
    QString tip = QStringLiteral("Prazo: %1\nTaxa: %2 % ao mês")
                      .arg(parts.join(QStringLiteral(", ")), number("0.00", monthlyRate));
    if (value)
        tip += QStringLiteral("\nPreço a vista equivalente: %1").arg(number("#,##0.00000", *value));
    return tip;
}

} // namespace Cli_sup03000

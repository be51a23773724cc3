/*
 * Checks the texts and panel flags that the presentation functions derive from record values,
 * without building a screen. Registration types and payment modes run as tables of cases, one test
 * per row; the other functions are tested directly. Expected texts are written in UTF-8, and the
 * functions that need message texts share one table from messages().
 */
#include "Cli_sup03000_messages.h"
#include "Cli_sup03000_presentation.h"
#include "consiste.h"
#include "datetime.h"
#include "editmask.h"
#include "tmessages.h"

#include <gtest/gtest.h>

using namespace Cli_sup03000;

namespace {

// Built on the first call and shared by later ones. It is never deleted, so it stays valid until
// the process ends, whatever the order in which statics are destroyed.
const TMessages& messages()
{
    static TMessages* table = [] {
        auto* t = new TMessages;
        t->setLines(messageLines());
        return t;
    }();
    return *table;
}

struct TypeCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* type;
    const char* text;
};

class RegistrationType : public testing::TestWithParam<TypeCase>
{
};

struct PaymentCase
{
    const char* name;
    const char* mode;
    const char* marker;
    // With mode and marker, an input of the call; the flags and text after it are the expected
    // result.
    bool tableEmpty;
    bool pelaForma, pgtoFixo, proxMes;
    const char* text; //!< nullptr: the text is kept
};

class Payment : public testing::TestWithParam<PaymentCase>
{
};

} // namespace

// A lower-case, empty or unknown letter must give an empty text, not a near match.
TEST_P(RegistrationType, ExactLettersOnly)
{
    EXPECT_EQ(registrationTypeText(QString::fromLatin1(GetParam().type), messages()),
              QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Letters, RegistrationType,
                         testing::Values(TypeCase{"J", "J", "Jurídica"},
                                         TypeCase{"F", "F", "Física"},
                                         TypeCase{"I", "I", "Insc. Jurídica"},
                                         TypeCase{"O", "O", "Outros"}, TypeCase{"lower_j", "j", ""},
                                         TypeCase{"empty", "", ""}, TypeCase{"other", "X", ""}),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RegistrationNumber, GoesThroughTheMaskOfItsType)
{
    const QString company = QStringLiteral("47308002668848");
    // The expected value comes from the same mask functions, so this pins which mask is used, not
    // its layout. The inequality below proves that the mask changes the number at all.
    EXPECT_EQ(registrationNumberText(QStringLiteral("J"), company),
              QString::fromStdString(platform::FormatMaskText(
                  Consiste::PictPess(QStringLiteral("J")).toStdString(), company.toStdString())));
    EXPECT_NE(registrationNumberText(QStringLiteral("J"), company), company);
    // Types without a fixed form show the number as stored.
    EXPECT_EQ(registrationNumberText(QStringLiteral("O"), QStringLiteral("123")),
              QStringLiteral("123"));
}

TEST(PriceListText, EachPartOnlyWhenPresent)
{
    // A date-time counts days with the time of day as the fraction, so date and time are simply
    // added.
    const platform::TDateTime moment =
        platform::EncodeDate(2026, 12, 18) + platform::EncodeTime(9, 5, 7, 0); // a Friday
    EXPECT_EQ(priceListText(QStringLiteral("L1"), std::nullopt, QString()), QStringLiteral("L1"));
    // The separator belongs to the part after it, so it stays even when the list name is empty.
    EXPECT_EQ(priceListText(QString(), moment, QStringLiteral("Semanal")),
              QStringLiteral(" - sex 18/12/2026 09:05:07 - Semanal"));
    EXPECT_EQ(priceListText(QStringLiteral("L1"), moment, QString()),
              QStringLiteral("L1 - sex 18/12/2026 09:05:07"));
    // A name of blanks counts as empty: the two spaces are dropped, not shown before the
    // separator.
    EXPECT_EQ(priceListText(QStringLiteral("  "), std::nullopt, QStringLiteral("D")),
              QStringLiteral(" - D"));
}

TEST_P(Payment, ShowsThePanelOfTheMode)
{
    const PaymentCase& c = GetParam();
    const PaymentPresentation p = paymentPresentation(
        QString::fromLatin1(c.mode), QString::fromLatin1(c.marker), c.tableEmpty, messages());
    EXPECT_EQ(p.pelaForma, c.pelaForma);
    EXPECT_EQ(p.pgtoFixo, c.pgtoFixo);
    EXPECT_EQ(p.proxMes, c.proxMes);
    if (c.text)
        EXPECT_EQ(p.text.value_or(QStringLiteral("<kept>")), QString::fromUtf8(c.text));
    else
        EXPECT_FALSE(p.text.has_value());
}

// With mode "F" the marker decides proxMes alone: "E" sets it, "N" does not. An empty mode gives
// its text unless the table is empty. Letters outside the known modes, lower-case "v" among them,
// show no panel and keep the text.
INSTANTIATE_TEST_SUITE_P(
    Modes, Payment,
    testing::Values(
        PaymentCase{"by_form", "V", "", false, true, false, false, "Pela Forma de Pagamento"},
        PaymentCase{"fixed_next_month", "F", "E", false, false, true, true,
                    "Pagamento Fixo no dia"},
        PaymentCase{"fixed", "F", "N", false, false, true, false, "Pagamento Fixo no dia"},
        PaymentCase{"none", "", "", false, false, false, false, "Sem Forma de Pagamento"},
        PaymentCase{"none_on_empty_table", "", "", true, false, false, false, nullptr},
        PaymentCase{"other_letter_keeps_text", "X", "", false, false, false, false, nullptr},
        PaymentCase{"lower_case_v", "v", "", false, false, false, false, nullptr}),
    [](const testing::TestParamInfo<PaymentCase>& info) { return std::string(info.param.name); });

// --- Counts ------------------------------------------------------------------------------------

TEST(LoadingCount, GroupsThousandsAsTheScreensOtherCounts)
{
    // 1 is the singular form; 999 and 1000 stand on either side of the first separator, and
    // 1000000 needs two.
    const struct
    {
        std::size_t rows;
        const char* text;
    } cases[] = {
        {0, "Carregando… 0 linhas"},
        {1, "Carregando… 1 linha"},
        {2, "Carregando… 2 linhas"},
        {999, "Carregando… 999 linhas"},
        {1000, "Carregando… 1.000 linhas"},
        {120000, "Carregando… 120.000 linhas"},
        {1000000, "Carregando… 1.000.000 linhas"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadingCountText(c.rows).toStdString(), c.text) << c.rows;
}

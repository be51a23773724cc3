// The unit table, the order in which units are initialised and finalised, and the unit flags
// that start-up clears.
#include "Cli_sup03000.h"
#include "Cli_sup03001.h"
#include "pkg_sup03000_abi.h"
#include "unittable.h"

#include <QtTest>
#include <stdexcept>

extern "C" {
const TSupPackageInfoTable* GetPackageInfoTable(void);
int Initialize(char*, int);
int Finalize(char*, int);
}

namespace {

// A table of recording units for the runner; "B" fails its initialisation when asked to.
QStringList g_calls;
bool g_failB = false;

void initA()
{
    g_calls << QStringLiteral("init A");
}
void initB()
{
    // Throws before recording anything, so a failed "init B" leaves no entry in g_calls.
    if (g_failB) {
        throw std::runtime_error("B");
    }
    g_calls << QStringLiteral("init B");
}
void initC()
{
    g_calls << QStringLiteral("init C");
}
void finiA()
{
    g_calls << QStringLiteral("fini A");
}
void finiB()
{
    g_calls << QStringLiteral("fini B");
}

// N has neither function and C has no finaliser, so the runner has to skip null pointers in both
// directions.
const TSupUnitInfo kRecordingUnits[] = {
    {"A", &initA, &finiA},
    {"B", &initB, &finiB},
    {"N", nullptr, nullptr},
    {"C", &initC, nullptr},
};
// The count is written by hand and must match the number of entries above.
const TSupPackageInfoTable kRecordingTable{4, kRecordingUnits};

} // namespace

class UnitsTest : public QObject
{
    Q_OBJECT

private slots:
    void tableListsHostUnitsThenOwnUnitsInOrder();
    void runnerOrder_data();
    void runnerOrder();
    void initializeClearsTheCreatedFlags();
    void initializeTwiceRunsOnce();
};

void UnitsTest::tableListsHostUnitsThenOwnUnitsInOrder()
{
    const TSupPackageInfoTable* table = GetPackageInfoTable();
    QVERIFY(table);
    QStringList names;
    for (int i = 0; i < table->unitCount; ++i) {
        names << QString::fromLatin1(table->units[i].name);
    }
    const QStringList own{QStringLiteral("Cli_sup03001"), QStringLiteral("Cli_sup03002"),
                          QStringLiteral("Cli_sup03000")};
    QVERIFY(names.size() > own.size());
    // Compares only the tail of the table, so the host's units in front may change freely. The
    // module's own three must come last and in this order.
    QCOMPARE(names.mid(names.size() - own.size()), own);
    QVERIFY(names.contains(QStringLiteral("Brimora")));
    QCOMPARE(names.indexOf(QStringLiteral("Brimora")) < names.indexOf(own.first()), true);
}

void UnitsTest::runnerOrder_data()
{
    QTest::addColumn<bool>("failB");
    QTest::addColumn<QStringList>("calls");

    // Finalising runs backwards: C and N have nothing to call, then B, then A.
    QTest::newRow("all succeed") << false
                                 << QStringList{"init A", "init B", "init C", "fini B", "fini A"};
    // Only units that completed are undone: B's own finaliser is not called, and C is never
    // reached.
    QTest::newRow("B fails: A is finalised") << true << QStringList{"init A", "fini A"};
}

void UnitsTest::runnerOrder()
{
    QFETCH(bool, failB);
    QFETCH(QStringList, calls);
    g_calls.clear();
    g_failB = failB;

    bool raised = false;
    try {
        Package::InitializeUnits(kRecordingTable);
    } catch (const std::runtime_error&) {
        raised = true;
    }
    QCOMPARE(raised, failB);
    // After a failure InitializeUnits has already finalised A itself; a second pass here would add
    // entries that the expected list does not have.
    if (!raised) {
        Package::FinalizeUnits(kRecordingTable);
    }
    QCOMPARE(g_calls, calls);
}

void UnitsTest::initializeClearsTheCreatedFlags()
{
    // Set to true first, so that finding them false proves that Initialize cleared them.
    Cli_sup03000::boStCriadoCons = true;
    Cli_sup03001::boStCriado = true;
    char message[256];
    QCOMPARE(Initialize(message, sizeof message), int(SUP_OK));
    QVERIFY(!Cli_sup03000::boStCriadoCons);
    QVERIFY(!Cli_sup03001::boStCriado);
    QVERIFY(Package::IsInitialized());
    QCOMPARE(Finalize(message, sizeof message), int(SUP_OK));
    QVERIFY(!Package::IsInitialized());
}

void UnitsTest::initializeTwiceRunsOnce()
{
    char message[256];
    QCOMPARE(Initialize(message, sizeof message), int(SUP_OK));
    Cli_sup03001::boStCriado = true; // as if a screen had been created since start-up
    QCOMPARE(Initialize(message, sizeof message), int(SUP_OK));
    // The flag survives because the second call succeeds without running the units again; a rerun
    // would have cleared it.
    QVERIFY(Cli_sup03001::boStCriado);
    QCOMPARE(Finalize(message, sizeof message), int(SUP_OK));
    // A further Finalize must report success as well.
    QCOMPARE(Finalize(message, sizeof message), int(SUP_OK));
    // The flag is global, so it is put back by hand for whatever runs next.
    Cli_sup03001::boStCriado = false;
}

QTEST_MAIN(UnitsTest)
#include "tst_units.moc"

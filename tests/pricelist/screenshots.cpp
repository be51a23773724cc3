// Takes the documentation's pictures of the consultation screen: both views loaded from the demo
// data (and the comparison tools shown), rendered offscreen. Usage: pricelist_screenshots
// OUTPUT_DIR (docs/screenshots).
#include "Cli_sup03000_form.h"
#include "brimora.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "screencreation.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmaskedit.h"
#include "uiservice.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

//! Picks the first row of every list dialog and prints any message instead of showing it.
class PickFirst : public TUiService
{
public:
    // Writing to stderr keeps an unattended run from waiting on a message box.
    void showMessage(MessageKind, QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "mensagem: %s\n", qPrintable(text));
    }
    // The dialog is never run: Accepted is returned at once, and the caller goes on with what the
    // dialog holds at that moment.
    int execModal(QDialog&) override { return QDialog::Accepted; }
};

bool save(QWidget& screen, const QString& path)
{
    // Pending layout and paint events are handled first, otherwise the picture could show the
    // state before the last change.
    QApplication::processEvents();
    const bool ok = screen.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "gravado" : "falhou", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: pricelist_screenshots PASTA\n");
        return 1;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);

    pricelisttest::ServerFixture server(QStringLiteral("2026-12-16"));
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    server.useForSession(QStringLiteral("0001"));
    Brimora::Session().productPicture = QStringLiteral("99.99.9999;0;_");
    HostClock::SetClock([] { return FromQDate(QDate(2026, 12, 16)); });
    PickFirst ui;
    SetUiService(&ui);

    int result = 1;
    {
        auto* screen = CreateScreen<TfrmConsListPrec>();
        THostApplication::instance().showChild(screen);
        // The room a maximised screen has in the shell on a 1366 x 768 display.
        screen->resize(1366, 690);
        screen->activateWindow();
        if (!QTest::qWaitForWindowActive(screen))
            std::fprintf(stderr, "a janela não ficou ativa\n");
        screen->medCdRegiao->setFocus();
        screen->medCdRegiao->setText(QStringLiteral("002"));
        screen->chbOrdPrPI->setFocus();
        QTest::mouseClick(screen->btpValidade, Qt::LeftButton);
        screen->dbgProduto->setFocus();
        QApplication::processEvents();
        const bool produto = save(*screen, dir + QStringLiteral("/produto.png"));
        screen->mnuFornecedor->trigger();
        const bool fornecedor = save(*screen, dir + QStringLiteral("/fornecedor.png"));
        // The comparison tools: the added columns shown, the grid scrolled to the prices, on a
        // product with several suppliers.
        screen->mnuProduto->trigger();
        screen->actCompararPrecos->trigger();
        TDBGrid& grid = *screen->dbgProduto;
        screen->data.cdsProduto.SetRecNo(std::min(3, screen->data.cdsProduto.RecordCount()));
        grid.setFocus();
        grid.scrollTo(grid.model().index(grid.currentIndex().row(),
                                         grid.IndexOfColumn(grid.ColumnByField("VRPRECAVISTA"))));
        const bool comparacao = save(*screen, dir + QStringLiteral("/comparacao.png"));
        result = produto && fornecedor && comparacao && screen->data.cdsProduto.RecordCount() > 0
                     ? 0
                     : 1;
        THostApplication::instance().destroyScreens();
    }
    SetUiService(nullptr);
    dtmDBGeral::close();
    return result;
}

/*
 * Builds the MDI frame whose menus start the module's screen and whose status bar shows the
 * session and the module's state. A menu action runs openConsultation, which goes through the
 * plug-in loader and then refreshes the labels from the session. The window's placement makes a
 * round trip through the host's settings: closeEvent writes it once the screens have agreed to
 * close, and showWithin reads it at the next start. The loader is held by reference, so it must
 * outlive the window.
 */
#include "mainwindow.h"

#include "brimora.h"
#include "hostapplication.h"
#include "hostdatabase.h"
#include "pluginloader.h"
#include "uiservice.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>
#include <exception>

namespace {

// The date comes from a call that may throw; the catch turns that into a text, so a status refresh
// still fills the other labels.
QString processingDateText()
{
    try {
        return HostDatabase::dateOf(Brimora::DataProc(Brimora::FiliProc()))
            .toString(QStringLiteral("dd/MM/yyyy"));
    } catch (const std::exception&) {
        return QStringLiteral("indisponível");
    }
}

// closeEvent writes these keys and showWithin reads them; after a rename, placements already saved
// would no longer be found.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");

} // namespace

MainWindow::MainWindow(PluginLoader& plugin, QWidget* parent)
    : QMainWindow(parent), m_plugin(plugin)
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Suprimentos"));
    resize(kDefaultSize);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdiArea);

    QMenu* supplies = menuBar()->addMenu(QStringLiteral("&Suprimentos"));
    QAction* consultation =
        supplies->addAction(QStringLiteral("Consulta Lista de Preço - Online (SUP03000)"));
    consultation->setObjectName(QStringLiteral("actConsListPrec"));
    connect(consultation, &QAction::triggered, this, [this] { openConsultation(); });
    supplies->addSeparator();
    QAction* quit = supplies->addAction(QStringLiteral("Sai&r"));
    quit->setObjectName(QStringLiteral("actSair"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Janela"));
    QAction* cascade = windows->addAction(QStringLiteral("&Cascata"));
    cascade->setObjectName(QStringLiteral("actCascata"));
    connect(cascade, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    QAction* tile = windows->addAction(QStringLiteral("&Lado a lado"));
    tile->setObjectName(QStringLiteral("actLadoALado"));
    connect(tile, &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);

    m_branch = addStatusLabel(QStringLiteral("lblFilial"));
    m_branchMode = addStatusLabel(QStringLiteral("lblModoFilial"));
    m_processingDate = addStatusLabel(QStringLiteral("lblDataProc"));
    m_server = addStatusLabel(QStringLiteral("lblServidor"));
    m_module = addStatusLabel(QStringLiteral("lblModulo"));
    // Must come after the labels are created, since it writes to them without a null check.
    updateStatus();
}

void MainWindow::showWithin(const QRect& available)
{
    QSettings* settings = THostApplication::instance().settings();
    // The order matters: restoreGeometry has already moved the window when geometry() is compared
    // with the available area. A window last left on a screen that is now gone fails that test and
    // gets the default placement below.
    if (settings && settings->contains(kGeometryKey) &&
        restoreGeometry(settings->value(kGeometryKey).toByteArray()) &&
        available.intersects(geometry())) {
        restoreState(settings->value(kStateKey).toByteArray());
        show();
        return;
    }
    // On an available area of 1366 x 768 the height of 800 does not fit, so the window is
    // maximised.
    if (kDefaultSize.width() > available.width() || kDefaultSize.height() > available.height()) {
        showMaximized();
        return;
    }
    resize(kDefaultSize);
    // For an area of 1920 x 1040 at the origin the centre is (959, 519), which puts the top left
    // corner at (319, 119).
    move(available.center() - QPoint(kDefaultSize.width() / 2, kDefaultSize.height() / 2));
    show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Each screen closes as if its own button were clicked, so one with unsaved work asks first
    // and may keep the program open.
    m_mdiArea->closeAllSubWindows();
    const QList<QMdiSubWindow*> left = m_mdiArea->subWindowList();
    // A closed subwindow may stay in the list, merely hidden, so visible ones are looked for
    // rather than an empty list.
    if (std::any_of(left.begin(), left.end(), [](QMdiSubWindow* w) { return w->isVisible(); })) {
        event->ignore();
        return;
    }
    // Reached only when the close goes ahead; without a settings object the placement is simply
    // not kept.
    if (QSettings* settings = THostApplication::instance().settings()) {
        settings->setValue(kGeometryKey, saveGeometry());
        settings->setValue(kStateKey, saveState());
    }
    QMainWindow::closeEvent(event);
}

QLabel* MainWindow::addStatusLabel(const QString& objectName)
{
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    statusBar()->addWidget(label);
    return label;
}

bool MainWindow::openConsultation()
{
    const PluginLoader::LaunchResult result = m_plugin.launch("IniProc");
    // Refreshed on success and failure alike, and before the message box, so the bar is already
    // current while the message is open.
    updateStatus();
    if (!result.ok() && !result.alreadyShown()) {
        UiService().showMessage(TUiService::MessageKind::Error, this,
                                QStringLiteral("Não foi possível abrir a Consulta Lista de "
                                               "Preço - Online (SUP03000).\n%1")
                                    .arg(result.message));
    }
    return result.ok();
}

void MainWindow::updateStatus()
{
    const QString branch = Brimora::FiliProc();
    m_branch->setText(QStringLiteral("Filial: %1")
                          .arg(branch.isEmpty() ? QStringLiteral("(não informada)") : branch));
    m_branchMode->setText(
        QStringLiteral("Modo filial: %1")
            .arg(Brimora::ModuFili() ? QStringLiteral("sim") : QStringLiteral("não")));
    m_processingDate->setText(
        QStringLiteral("Data de processamento: %1").arg(processingDateText()));
    m_server->setText(
        QStringLiteral("Servidor: %1:%2").arg(Brimora::WebURL()).arg(Brimora::WebPort()));
    m_module->setText(QStringLiteral("Módulo: %1").arg(m_plugin.stateText()));
    // The error text is empty unless the module failed, and an empty text means no tooltip.
    m_module->setToolTip(m_plugin.errorString());
}

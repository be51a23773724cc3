// The view filters on the screen: the grids' row menus ("Só melhores preços", the row's supplier
// or brand), a text per column from the column titles' menu, and the status bar line that lists
// the filters in force with a button that clears them. One filter applies to both views; a view
// loaded later is filtered as it arrives.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_presentation.h"
#include "hostevents.h"
#include "tablescan.h"
#include "tdbgrid.h"
#include "tdbgridsort.h"
#include "uiservice.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

using namespace Cli_sup03000;
using platform::TClientDataSet;

namespace {

//! Remembers the column title the titles' context menu was opened on.
class HeaderSectionTracker : public QObject
{
public:
    // The header is the tracker's parent and deletes it, so the tracker needs no owner of its own.
    // It must be created once per header.
    explicit HeaderSectionTracker(QHeaderView& header) : QObject(&header), m_header(header)
    {
        header.installEventFilter(this);
    }
    int section() const { return m_section; }

protected:
    // For a context menu event on the header it stores the logical index under the pointer, which
    // stays the same when sections are moved on screen. Beyond the last section the index is -1,
    // which askColumnFilter turns away.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_header && event->type() == QEvent::ContextMenu)
            m_section = m_header.logicalIndexAt(static_cast<QContextMenuEvent*>(event)->pos());
        // False lets the event go on to the header; true would swallow it.
        return false;
    }

private:
    QHeaderView& m_header;
    int m_section = -1;
};

} // namespace

// Call it once, after the grids, the page control and the status bar exist. The handlers connected
// here share one pattern: they change viewFilter, the single state behind both views, and then
// have applyViewFilters carry it to the tables and the status line.
void TfrmConsListPrec::connectViewFilters()
{
    lblFiltros = new QLabel(stbStatus);
    lblFiltros->setObjectName(QStringLiteral("lblFiltros"));
    sbtLimparFiltros = new QToolButton(stbStatus);
    sbtLimparFiltros->setObjectName(QStringLiteral("sbtLimparFiltros"));
    sbtLimparFiltros->setText(QStringLiteral("Limpar filtros"));
    // A click leaves the keyboard focus where the buyer had it.
    sbtLimparFiltros->setFocusPolicy(Qt::NoFocus);
    // Permanent widgets are not covered by the status bar's temporary messages.
    stbStatus->addPermanentWidget(lblFiltros);
    stbStatus->addPermanentWidget(sbtLimparFiltros);
    connect(sbtLimparFiltros, &QToolButton::clicked, this,
            [this] { HostEvents::fireFromSignal([this] { clearViewFilters(); }, this); });

    // Each grid gets its own set of actions under the same object names, so an action has to be
    // looked up through its grid, as showViewFilters does.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        auto rowAction = [this, grid](const char* name, const QString& text, auto handler) {
            auto* action = new QAction(text, grid);
            action->setObjectName(QString::fromLatin1(name));
            grid->addAction(action);
            // The handler is captured by value because the connection outlives this call of
            // rowAction.
            connect(action, &QAction::triggered, this,
                    [this, handler] { HostEvents::fireFromSignal(handler, this); });
            return action;
        };
        // The handler flips the flag in viewFilter and ignores the action's own check mark.
        // showViewFilters then sets the mark on both grids from the flag, so they agree whichever
        // menu was used.
        QAction* bestOnly =
            rowAction("actSoMelhores", QStringLiteral("Só melhores preços"), [this] {
                viewFilter.bestOnly = !viewFilter.bestOnly;
                applyViewFilters();
            });
        bestOnly->setCheckable(true);
        rowAction("actFiltrarFornecedor", QStringLiteral("Filtrar pelo fornecedor da linha"),
                  [this, grid] {
                      const TClientDataSet& t = tableOf(*grid);
                      // Without a current row there is no supplier to take, so the filter in force
                      // stays.
                      if (!t.Active() || t.IsEmpty())
                          return;
                      filterBySupplier(t.FieldByName("CDFORNECED").AsString(),
                                       t.FieldByName("NMFANTFORN").AsString());
                  });
        rowAction("actFiltrarMarca", QStringLiteral("Filtrar pela marca da linha"), [this, grid] {
            const TClientDataSet& t = tableOf(*grid);
            if (!t.Active() || t.IsEmpty())
                return;
            // An empty code stands for every brand, so a row without a brand lifts this criterion.
            viewFilter.brand = t.FieldByName("CDMARCA").AsString();
            viewFilter.brandName = t.FieldByName("NMMARCA").AsString();
            applyViewFilters();
        });
        rowAction("actLimparFiltros", QStringLiteral("Limpar filtros"),
                  [this] { clearViewFilters(); });

        QHeaderView* header = grid->horizontalHeader();
        auto* tracker = new HeaderSectionTracker(*header);
        auto* byColumn = new QAction(QStringLiteral("Filtrar esta coluna..."), grid);
        byColumn->setObjectName(QStringLiteral("actFiltrarColuna"));
        header->addAction(byColumn);
        connect(byColumn, &QAction::triggered, this, [this, grid, tracker] {
            HostEvents::fireFromSignal([&] { askColumnFilter(*grid, tracker->section()); }, this);
        });
    }
    // A page change leaves the filters alone; only the item counts belong to the page shown and
    // must be written again.
    connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] { showViewFilters(); });
    showViewFilters();
}

TClientDataSet& TfrmConsListPrec::tableOf(const TDBGrid& grid)
{
    return &grid == dbgProduto ? data.cdsProduto : data.cdsFornecedor;
}

void TfrmConsListPrec::askColumnFilter(TDBGrid& grid, int columnIndex)
{
    const auto& columns = grid.Columns();
    // With 5 columns, 0 to 4 are accepted; -1, when no title was recorded, ends here without a
    // dialog.
    if (columnIndex < 0 || columnIndex >= static_cast<int>(columns.size()))
        return;
    const TColumn& column = *columns[static_cast<std::size_t>(columnIndex)];
    const std::string& field = column.FieldName();
    std::string current;
    for (const ViewFilter::ColumnText& c : viewFilter.columns) {
        if (c.field == field)
            current = c.text;
    }
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgFiltroColuna"));
    dialog.setWindowTitle(QStringLiteral("Filtrar coluna"));
    dialog.setLabelText(QStringLiteral("Mostrar só as linhas em que \"%1\" contém (vazio: todas):")
                            .arg(column.Title()));
    dialog.setTextValue(QString::fromStdString(current));
    // Cancelling keeps the column's earlier text, whereas accepting an empty text drops it.
    if (UiService().execModal(dialog) != QDialog::Accepted)
        return;
    // Trimming turns " abc " into "abc", and an entry of blanks only into the empty text that
    // removes the criterion.
    viewFilter.setColumnText(field, column.Title().toStdString(),
                             dialog.textValue().trimmed().toStdString());
    applyViewFilters();
}

void TfrmConsListPrec::filterBySupplier(const std::string& code, const std::string& name)
{
    viewFilter.supplier = code;
    viewFilter.supplierName = name;
    applyViewFilters();
}

void TfrmConsListPrec::clearViewFilters()
{
    viewFilter = ViewFilter{};
    applyViewFilters();
}

// The status line comes last because its counts are read from the tables just filtered.
void TfrmConsListPrec::applyViewFilters()
{
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        applyViewFilter(*grid);
    showViewFilters();
}

void TfrmConsListPrec::applyViewFilter(TDBGrid& grid)
{
    TClientDataSet& table = tableOf(grid);
    // A closed table is left for filterAfterLoad. With no criteria and no row filter set there is
    // nothing to undo, and the grid keeps its rows untouched.
    if (!table.Active() || (viewFilter.empty() && !table.Filtered()))
        return;
    // The row filter gives the grid new rows; the buyer's sort stays.
    TDBGridSort* sort = TDBGridSort::of(grid);
    // Read before SetRowFilter, since the sort has to be restored from these values; -1 means
    // there is nothing to restore.
    const int sortColumn = sort ? sort->SortColumn() : -1;
    const TDBGridSort::Direction direction =
        sort ? sort->SortDirection() : TDBGridSort::Direction::None;
    if (viewFilter.empty()) {
        table.SetRowFilter({});
    } else {
        // Criteria read through the fields need every row showing. If 40 of 1000 rows are shown,
        // the old filter must go first so that all 1000 can be tested.
        if (table.Filtered() && readsThroughFields(table, viewFilter))
            table.SetRowFilter({});
        // The flags cover the stored rows, not just those shown, so loosening a criterion brings
        // rows back.
        table.SetRowFilter(rowsPassing(table, bestPricesOf(table), viewFilter));
    }
    if (sort && sortColumn >= 0)
        sort->SortBy(sortColumn, direction);
}

void TfrmConsListPrec::showViewFilters()
{
    const bool any = !viewFilter.empty();
    const TClientDataSet& table =
        pgcPadrao->currentWidget() == tshProduto ? data.cdsProduto : data.cdsFornecedor;
    QString text;
    if (any) {
        text = QStringLiteral("Filtro: ") + QString::fromStdString(viewFilter.describe());
        // The counts are filled into this literal alone, so a "%1" typed by the buyer as a column
        // text stays as typed.
        if (table.Active())
            text += QStringLiteral(" (%1 de %2 itens)")
                        .arg(Cli_sup03000::countText(static_cast<std::size_t>(table.RecordCount())),
                             Cli_sup03000::countText(platform::TTableScan(table).storedRows()));
    }
    lblFiltros->setText(text);
    lblFiltros->setVisible(any);
    sbtLimparFiltros->setVisible(any);
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        // setChecked does not emit triggered, so the handler that flips bestOnly is not run again
        // from here.
        if (auto* best = grid->findChild<QAction*>(QStringLiteral("actSoMelhores")))
            best->setChecked(viewFilter.bestOnly);
    }
}

// Call it once the table holds its new rows. It filters only that table's grid, by the criteria
// already in force, and renews the counts even when the other page is showing.
void TfrmConsListPrec::filterAfterLoad(TClientDataSet& table)
{
    applyViewFilter(&table == &data.cdsProduto ? *dbgProduto : *dbgFornecedor);
    showViewFilters();
}

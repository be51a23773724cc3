/*
 * Lets the user edit a copy of a report layout in a dialog. The constructor fills the controls
 * from the layout, and layout() reads them back into a new one, so the caller's layout is not
 * touched. The column table is rebuilt from m_layout by fillColumns, and each row remembers its
 * index there. Moving a column therefore first reads the table back into m_layout, then swaps two
 * entries and refills the table. m_contents runs parallel to m_layout's columns and has to be
 * reordered with them.
 */
#include "layouteditdialog.h"

#include "reportstore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ReportEngine {

namespace {

// Returns the widget it was given, so that a control can be created, named and assigned in one
// expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TLayoutEditDialog::TLayoutEditDialog(const TReportLayout& layout, const QString& copyTitle,
                                     bool ownCopy, QWidget* parent)
    : QDialog(parent), m_layout(layout)
{
    // The headings are copied before any editing, so the content cell still tells what a column
    // prints after the user has retyped its title.
    for (const TLayoutColumn& c : layout.columns) {
        m_contents << c.heading;
    }
    setObjectName(QStringLiteral("frmEditaRelatorio"));
    setWindowTitle(QStringLiteral("Editar relatório - %1").arg(layout.title));
    resize(640, 480);

    edtTitulo = named(new QLineEdit(copyTitle, this), "edtTitulo");
    edtTitulo->setMaxLength(TReportStore::kMaxTitleLength);

    tblColunas = named(new QTableWidget(this), "tblColunas");
    tblColunas->setColumnCount(4);
    tblColunas->setHorizontalHeaderLabels({QStringLiteral("Mostrar"), QStringLiteral("Conteúdo"),
                                           QStringLiteral("Título"),
                                           QStringLiteral("Largura (mm)")});
    tblColunas->horizontalHeader()->setSectionResizeMode(Heading, QHeaderView::Stretch);
    tblColunas->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblColunas->setSelectionMode(QAbstractItemView::SingleSelection);
    btnSubir = named(new QPushButton(QStringLiteral("&Subir"), this), "btnSubir");
    btnDescer = named(new QPushButton(QStringLiteral("&Descer"), this), "btnDescer");
    connect(btnSubir, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(btnDescer, &QPushButton::clicked, this, [this] { moveColumn(+1); });
    // Needs m_contents filled and the four table columns set up, both done above.
    fillColumns();

    cbbAgrupamento = named(new QComboBox(this), "cbbAgrupamento");
    cbbAgrupamento->addItem(QStringLiteral("(sem agrupamento)"), QString());
    // The label is for the user; the name travels as item data, which is what layout() reads back.
    for (const TLayoutGroup& g : layout.groups) {
        cbbAgrupamento->addItem(g.label, g.name);
    }
    // findData gives -1 when the layout's group is not among those offered; the maximum turns that
    // into 0, the entry without grouping.
    cbbAgrupamento->setCurrentIndex(std::max(0, cbbAgrupamento->findData(layout.group)));

    auto* orientation =
        named(new QGroupBox(QStringLiteral("Orientação da página"), this), "grbOrientacao");
    // Both buttons have the group box as parent, which makes Qt treat them as exclusive: checking
    // one clears the other.
    rbtRetrato = named(new QRadioButton(QStringLiteral("&Retrato"), orientation), "rbtRetrato");
    rbtPaisagem = named(new QRadioButton(QStringLiteral("&Paisagem"), orientation), "rbtPaisagem");
    (layout.orientation == QPageLayout::Landscape ? rbtPaisagem : rbtRetrato)->setChecked(true);
    auto* orientationRow = new QHBoxLayout(orientation);
    orientationRow->addWidget(rbtRetrato);
    orientationRow->addWidget(rbtPaisagem);
    orientationRow->addStretch(1);

    btbBotoes = named(new QDialogButtonBox(this), "btbBotoes");
    btbBotoes->addButton(QStringLiteral("Salvar como &cópia"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnSalvarCopia"));
    btbBotoes->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancelar"));
    btnExcluir =
        btbBotoes->addButton(QStringLiteral("E&xcluir cópia"), QDialogButtonBox::DestructiveRole);
    btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    btnExcluir->setEnabled(ownCopy);
    btnExcluir->setToolTip(ownCopy ? QStringLiteral("Exclui esta cópia do relatório.")
                                   : QStringLiteral("Um relatório fornecido com o sistema não "
                                                    "pode ser excluído."));
    // A button with the destructive role triggers neither accepted nor rejected, so it needs its
    // own connection. DeleteCopy is 2, apart from QDialog's Rejected (0) and Accepted (1), and the
    // caller tells the three outcomes apart by it.
    connect(btnExcluir, &QPushButton::clicked, this, [this] { done(DeleteCopy); });
    connect(btbBotoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btbBotoes, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Título da cópia:"), edtTitulo);
    form->addRow(QStringLiteral("&Agrupamento:"), cbbAgrupamento);
    auto* move = new QVBoxLayout;
    move->addWidget(btnSubir);
    move->addWidget(btnDescer);
    move->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(tblColunas, 1);
    columns->addLayout(move);
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(form);
    layoutBox->addWidget(new QLabel(QStringLiteral("Colunas (ordem de impressão):"), this));
    layoutBox->addLayout(columns, 1);
    layoutBox->addWidget(orientation);
    layoutBox->addWidget(btbBotoes);
}

// Rebuilds every row from m_layout and m_contents. What the user has changed in the table since
// the last fill is overwritten, so a caller that wants to keep it must store layout() in m_layout
// first. The items and spin boxes of an earlier fill are replaced, and the table owns the new
// ones.
void TLayoutEditDialog::fillColumns()
{
    tblColunas->setRowCount(static_cast<int>(m_layout.columns.size()));
    for (int row = 0; row < tblColunas->rowCount(); ++row) {
        const TLayoutColumn& c = m_layout.columns[static_cast<std::size_t>(row)];
        auto* shown = new QTableWidgetItem;
        // The flags leave out editing: the cell can be ticked but takes no text.
        shown->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        shown->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        tblColunas->setItem(row, Shown, shown);
        // The result column's name means nothing to a buyer; the heading it came with does.
        auto* field = new QTableWidgetItem(m_contents.value(row));
        field->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A field may be printed in several columns (date, weekday, time): keep which one.
        field->setData(Qt::UserRole, row);
        tblColunas->setItem(row, Field, field);
        // Keeps the default flags, so this is the one text cell the user can type in.
        tblColunas->setItem(row, Heading, new QTableWidgetItem(c.heading));
        auto* width = new QDoubleSpinBox(tblColunas);
        width->setObjectName(QStringLiteral("speLargura%1").arg(row));
        width->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); // "20,0 mm"
        // The range must be set before the value, because a spin box clamps to the range it has at
        // that moment and its default ends at 99.99: a width of 150 would be lost. A stored width
        // outside 3 to 400 is shown, and later returned, as the nearest limit.
        width->setRange(3, 400);
        // Widths are rounded to this precision, so 20.04 comes back from layout() as 20.0.
        width->setDecimals(1);
        width->setSuffix(QStringLiteral(" mm"));
        width->setValue(c.widthMm);
        tblColunas->setCellWidget(row, Width, width);
    }
}

TReportLayout TLayoutEditDialog::layout() const
{
    // Starts from the full stored layout, so that whatever the dialog has no control for is
    // carried over unchanged.
    TReportLayout out = m_layout;
    out.title = edtTitulo->text();
    out.group = cbbAgrupamento->currentData().toString();
    out.orientation = rbtPaisagem->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    out.columns.clear();
    for (int row = 0; row < tblColunas->rowCount(); ++row) {
        const int original = tblColunas->item(row, Field)->data(Qt::UserRole).toInt();
        // Copies the stored column by its remembered index and then replaces only the three values
        // the table can edit; the rest of the column stays as it was.
        TLayoutColumn c = m_layout.columns[static_cast<std::size_t>(original)];
        c.visible = tblColunas->item(row, Shown)->checkState() == Qt::Checked;
        c.heading = tblColunas->item(row, Heading)->text();
        // The cast relies on fillColumns having put a QDoubleSpinBox in this cell of every row.
        c.widthMm = static_cast<QDoubleSpinBox*>(tblColunas->cellWidget(row, Width))->value();
        out.columns.push_back(c);
    }
    return out;
}

void TLayoutEditDialog::moveColumn(int step)
{
    const int row = tblColunas->currentRow();
    const int to = row + step;
    // currentRow is -1 when no cell is current. The other tests stop the first column from moving
    // up and the last from moving down.
    if (row < 0 || to < 0 || to >= tblColunas->rowCount()) {
        return;
    }
    // Saves ticks, titles and widths typed so far, which fillColumns would otherwise overwrite
    // with the old ones.
    m_layout = layout();
    std::swap(m_layout.columns[static_cast<std::size_t>(row)],
              m_layout.columns[static_cast<std::size_t>(to)]);
    // Swapped together with the columns, or the content texts would stay behind and describe the
    // wrong column.
    m_contents.swapItemsAt(row, to);
    // Also renumbers the index stored in each row, which has to match the new order of m_layout.
    fillColumns();
    // The moved column stays current, so pressing the button again moves the same one further:
    // from row 3 to 2, then to 1.
    tblColunas->setCurrentCell(to, Heading);
}

} // namespace ReportEngine

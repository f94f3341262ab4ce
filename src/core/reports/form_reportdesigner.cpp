#include "core/reports/form_reportdesigner.h"

#include "core/reports/ostradevreport.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Property
{
    pName,
    pLeft,
    pTop,
    pWidth,
    pHeight,
    pText,
    pDataSet,
    pDataField,
    pExpression,
    pCondition,
    pStartNewPage,
    pStretch,
    pFormat
};

struct PropertyRow
{
    Property id;
    const char* caption;
};

const PropertyRow kObjectRows[] = {
    {pName, "Name"},       {pLeft, "Left"},           {pTop, "Top"},
    {pWidth, "Width"},     {pHeight, "Height"},       {pText, "Text"},
    {pDataSet, "DataSet"}, {pDataField, "DataField"}, {pExpression, "Expression"},
    {pStretch, "Stretch"}, {pFormat, "DisplayFormat"}};
const PropertyRow kBandRows[] = {{pName, "Name"},
                                 {pHeight, "Height"},
                                 {pDataSet, "DataSet"},
                                 {pStartNewPage, "StartNewPage"},
                                 {pCondition, "Condition"}};

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TFORM_ReportDesigner::TFORM_ReportDesigner(OstraDevReport& report, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("FORM_ReportDesigner"));
    setWindowTitle(QStringLiteral("Reportdesigner - ") +
                   (report.ReportName.isEmpty() ? QStringLiteral("Neuer Report") : report.ReportName));
    resize(900, 600);
    if (report.Report().Template().Pages.empty())
        report.Report().Template().AddPage(QStringLiteral("Page1"));

    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto* splitter = new QSplitter(PageControl);
    TreeView_Objects = new QTreeWidget(splitter);
    TreeView_Objects->setObjectName(QStringLiteral("TreeView_Objects"));
    TreeView_Objects->setHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Typ")});
    Grid_Properties = new QTableWidget(splitter);
    Grid_Properties->setObjectName(QStringLiteral("Grid_Properties"));
    Grid_Properties->setColumnCount(2);
    Grid_Properties->setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert")});
    Grid_Properties->horizontalHeader()->setStretchLastSection(true);
    Grid_Properties->verticalHeader()->hide();
    PageControl->addTab(splitter, QStringLiteral("Objekte"));

    auto* xmlPage = new QWidget(PageControl);
    auto* xmlLayout = new QVBoxLayout(xmlPage);
    Memo_XML = new QPlainTextEdit(xmlPage);
    Memo_XML->setObjectName(QStringLiteral("Memo_XML"));
    xmlLayout->addWidget(Memo_XML, 1);
    Button_ApplyXML = new QPushButton(QStringLiteral("XML übernehmen"), xmlPage);
    Button_ApplyXML->setObjectName(QStringLiteral("Button_ApplyXML"));
    xmlLayout->addWidget(Button_ApplyXML, 0, Qt::AlignRight);
    PageControl->addTab(xmlPage, QStringLiteral("XML"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Preview = new QPushButton(QStringLiteral("&Vorschau"), this);
    Button_Preview->setObjectName(QStringLiteral("Button_Preview"));
    Button_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Close = new QPushButton(QStringLiteral("S&chließen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(Button_Preview);
    buttons->addWidget(Button_Save);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);

    connect(TreeView_Objects, &QTreeWidget::currentItemChanged, this, [this] { TreeView_ObjectsChange(); });
    connect(Grid_Properties, &QTableWidget::cellChanged, this,
            [this](int row, int) { Grid_PropertiesEdited(row); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            Memo_XML->setPlainText(m_report.Report().SaveToXml());
    });
    connect(Button_ApplyXML, &QPushButton::clicked, this, [this] { Button_ApplyXMLClick(); });
    connect(Button_Preview, &QPushButton::clicked, this, [this] { Button_PreviewClick(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
    RefreshTree();
}

TFORM_ReportDesigner::~TFORM_ReportDesigner() = default;

void TFORM_ReportDesigner::RefreshTree()
{
    m_band = nullptr;
    m_object = nullptr;
    TreeView_Objects->clear();
    for (const auto& page : m_report.Report().Template().Pages) {
        auto* pageItem = new QTreeWidgetItem(TreeView_Objects, {page->Name, QStringLiteral("Page")});
        for (const auto& band : page->Bands) {
            auto* bandItem = new QTreeWidgetItem(pageItem, {band->Name, ReportBandTypeName(band->Type)});
            bandItem->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(band.get())));
            for (const auto& object : band->Objects) {
                auto* objectItem =
                    new QTreeWidgetItem(bandItem, {object->Name, ReportObjectTypeName(object->Type)});
                objectItem->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(band.get())));
                objectItem->setData(0, Qt::UserRole + 1,
                                    QVariant::fromValue(static_cast<void*>(object.get())));
            }
        }
    }
    TreeView_Objects->expandAll();
    showProperties();
}

void TFORM_ReportDesigner::TreeView_ObjectsChange()
{
    QTreeWidgetItem* item = TreeView_Objects->currentItem();
    m_band = item ? static_cast<TReportBand*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    m_object = item ? static_cast<TReportObject*>(item->data(0, Qt::UserRole + 1).value<void*>()) : nullptr;
    showProperties();
}

void TFORM_ReportDesigner::showProperties()
{
    m_filling = true;
    Grid_Properties->setRowCount(0);
    auto add = [this](Property id, const char* caption, const QString& value) {
        const int row = Grid_Properties->rowCount();
        Grid_Properties->insertRow(row);
        auto* name = new QTableWidgetItem(QString::fromLatin1(caption));
        name->setFlags(Qt::ItemIsEnabled);
        name->setData(Qt::UserRole, int(id));
        Grid_Properties->setItem(row, 0, name);
        Grid_Properties->setItem(row, 1, new QTableWidgetItem(value));
    };
    if (m_object) {
        const TReportObject& o = *m_object;
        for (const auto& r : kObjectRows) {
            QString v;
            switch (r.id) {
            case pName:
                v = o.Name;
                break;
            case pLeft:
                v = QString::number(o.Left);
                break;
            case pTop:
                v = QString::number(o.Top);
                break;
            case pWidth:
                v = QString::number(o.Width);
                break;
            case pHeight:
                v = QString::number(o.Height);
                break;
            case pText:
                v = o.Text;
                break;
            case pDataSet:
                v = o.DataSet;
                break;
            case pDataField:
                v = o.DataField;
                break;
            case pExpression:
                v = o.Expression;
                break;
            case pStretch:
                v = flag(o.Stretch);
                break;
            case pFormat:
                v = o.DisplayFormat.Format;
                break;
            default:
                break;
            }
            add(r.id, r.caption, v);
        }
    } else if (m_band) {
        const TReportBand& b = *m_band;
        for (const auto& r : kBandRows) {
            QString v;
            switch (r.id) {
            case pName:
                v = b.Name;
                break;
            case pHeight:
                v = QString::number(b.Height);
                break;
            case pDataSet:
                v = b.DataSet;
                break;
            case pStartNewPage:
                v = flag(b.StartNewPage);
                break;
            case pCondition:
                v = b.Condition;
                break;
            default:
                break;
            }
            add(r.id, r.caption, v);
        }
    }
    m_filling = false;
}

void TFORM_ReportDesigner::Grid_PropertiesEdited(int row)
{
    if (m_filling || row < 0 || row >= Grid_Properties->rowCount())
        return;
    const auto id = Property(Grid_Properties->item(row, 0)->data(Qt::UserRole).toInt());
    const QString v = Grid_Properties->item(row, 1)->text();
    bool ok = true;
    const double d = v.toDouble(&ok);
    const bool numeric = id == pLeft || id == pTop || id == pWidth || id == pHeight;
    if (numeric && !ok) {
        MessageDlg(QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(v), mtError, mbOK);
        showProperties();
        return;
    }
    if (m_object) {
        TReportObject& o = *m_object;
        switch (id) {
        case pName:
            o.Name = v;
            break;
        case pLeft:
            o.Left = d;
            break;
        case pTop:
            o.Top = d;
            break;
        case pWidth:
            o.Width = d;
            break;
        case pHeight:
            o.Height = d;
            break;
        case pText:
            o.Text = v;
            break;
        case pDataSet:
            o.DataSet = v;
            break;
        case pDataField:
            o.DataField = v;
            break;
        case pExpression:
            o.Expression = v;
            break;
        case pStretch:
            o.Stretch = v == QStringLiteral("1");
            break;
        case pFormat:
            o.DisplayFormat.Format = v;
            if (v.isEmpty())
                o.DisplayFormat.Kind = TDisplayFormat::fkText;
            else if (o.DisplayFormat.Kind == TDisplayFormat::fkText)
                o.DisplayFormat.Kind = v.contains(QLatin1Char('d')) || v.contains(QLatin1Char('y'))
                                           ? TDisplayFormat::fkDateTime
                                           : TDisplayFormat::fkNumeric;
            break;
        default:
            break;
        }
        if (id == pName && TreeView_Objects->currentItem())
            TreeView_Objects->currentItem()->setText(0, v);
    } else if (m_band) {
        TReportBand& b = *m_band;
        switch (id) {
        case pName:
            b.Name = v;
            break;
        case pHeight:
            b.Height = d;
            break;
        case pDataSet:
            b.DataSet = v;
            break;
        case pStartNewPage:
            b.StartNewPage = v == QStringLiteral("1");
            break;
        case pCondition:
            b.Condition = v;
            break;
        default:
            break;
        }
        if (id == pName && TreeView_Objects->currentItem())
            TreeView_Objects->currentItem()->setText(0, v);
    }
}

void TFORM_ReportDesigner::Button_ApplyXMLClick()
{
    try {
        m_report.Report().LoadFromXml(Memo_XML->toPlainText());
        RefreshTree();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TFORM_ReportDesigner::Button_PreviewClick()
{
    try {
        m_report.Report().ShowReport(this);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TFORM_ReportDesigner::Button_SaveClick()
{
    m_report.SaveReport(false);
}

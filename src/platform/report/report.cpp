#include "platform/report/report.h"

#include "platform/report/reportpreview.h"

#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>

#include <map>

namespace {

std::function<void(TReport&)>& previewHandler()
{
    static std::function<void(TReport&)> handler;
    return handler;
}

std::function<bool(TReport&, bool)>& printHandler()
{
    static std::function<bool(TReport&, bool)> handler;
    return handler;
}

[[noreturn]] void objectError(const QString& object, const QString& expression, const QString& what)
{
    if (expression.isEmpty())
        throw EReportError(QStringLiteral("Fehler im Objekt \"%1\": %2").arg(object, what));
    throw EReportError(
        QStringLiteral("Fehler im Objekt \"%1\" beim Ausdruck \"%2\": %3").arg(object, expression, what));
}

QString functionName(const QString& declaration)
{
    QString d = declaration.trimmed();
    for (const char* kw : {"function", "procedure"}) {
        const QString k = QString::fromLatin1(kw);
        if (d.startsWith(k, Qt::CaseInsensitive) && d.size() > k.size() && d[k.size()].isSpace()) {
            d = d.mid(k.size()).trimmed();
            break;
        }
    }
    qsizetype end = 0;
    while (end < d.size() && (d[end].isLetterOrNumber() || d[end] == QLatin1Char('_')))
        ++end;
    return d.left(end);
}

QImage imageFromValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QImage();
    if (v.typeId() == QMetaType::QImage)
        return v.value<QImage>();
    if (v.typeId() == QMetaType::QPixmap)
        return v.value<QPixmap>().toImage();
    if (v.typeId() == QMetaType::QByteArray) {
        QImage img;
        img.loadFromData(v.toByteArray());
        return img;
    }
    return QImage();
}

struct CompiledObject
{
    const TReportObject* object = nullptr;
    std::vector<TReportTextPart> parts;
    std::shared_ptr<const TReportExpression> expression;
};

struct CompiledBand
{
    const TReportBand* band = nullptr;
    std::vector<CompiledObject> objects;
    std::shared_ptr<const TReportExpression> condition;
};

struct Accumulator
{
    const TReportBand* owner = nullptr;
    const TReportBand* target = nullptr;
    const TReportExpression* expression = nullptr;
    int index = 0;
    QString function;
    double sum = 0;
    qint64 count = 0;
    double min = 0;
    double max = 0;

    void reset()
    {
        sum = 0;
        count = 0;
        min = max = 0;
    }
    QVariant value() const
    {
        if (function == QStringLiteral("COUNT"))
            return QVariant(qlonglong(count));
        if (function == QStringLiteral("AVG"))
            return count ? QVariant(sum / double(count)) : QVariant(0.0);
        if (function == QStringLiteral("MIN"))
            return min;
        if (function == QStringLiteral("MAX"))
            return max;
        return sum;
    }
};

struct Block
{
    std::vector<const CompiledBand*> headers; // outer group first
    const CompiledBand* master = nullptr;
    std::vector<const CompiledBand*> footers; // inner group first
};

class TPreparer : public TReportExprContext
{
public:
    TPreparer(TReport& report, TPreparedReport& out) : m_report(report), m_out(out) {}

    void run()
    {
        compile();
        pass();
        if (m_usesTotalPages) {
            m_totalPages = int(m_out.Pages.size());
            pass();
        }
    }

    // TReportExprContext
    QVariant Variable(const QString& name) override
    {
        const QString u = name.toUpper();
        if (u == QStringLiteral("DATE"))
            return ToQDate(Clock().Now());
        if (u == QStringLiteral("TIME"))
            return ToQTime(Clock().Now());
        if (u == QStringLiteral("NOW"))
            return ToQDateTime(Clock().Now());
        if (u == QStringLiteral("PAGE") || u == QStringLiteral("PAGE#"))
            return qlonglong(m_pageNo);
        if (u == QStringLiteral("TOTALPAGES") || u == QStringLiteral("TOTALPAGES#"))
            return qlonglong(m_totalPages);
        if (u == QStringLiteral("LINE") || u == QStringLiteral("LINE#"))
            return qlonglong(m_line);
        if (u == QStringLiteral("REPORT"))
            return qulonglong(quintptr(&m_report));
        if (m_report.HasVariable(name))
            return m_report.Variable(name);
        throw EReportError(QStringLiteral("Unbekannte Variable \"%1\"").arg(name));
    }

    QVariant FieldValue(const QString& dataSet, const QString& field) override
    {
        TDataSet* ds = resolveDataSet(dataSet);
        if (!ds->Active())
            throw EReportError(QStringLiteral("Der Datensatz \"%1\" ist nicht geöffnet").arg(dataSet));
        TField* f = ds->FindField(field);
        if (!f)
            throw EReportError(
                QStringLiteral("Unbekanntes Feld \"%1\" im Datensatz \"%2\"").arg(field, dataSet));
        if (ds->IsEmpty())
            return QVariant();
        return f->Value();
    }

    QVariant CallFunction(const QString& name, const QVariantList& args) override
    {
        if (!m_report.HasFunction(name))
            throw EReportError(QStringLiteral("Unbekannte Funktion \"%1\"").arg(name));
        if (!m_report.OnUserFunction)
            throw EReportError(QStringLiteral("Die Funktion \"%1\" ist nicht verfügbar").arg(name));
        return m_report.OnUserFunction(name.toUpper(), args);
    }

    QVariant AggregateValue(const TReportExpression& expression, int index) override
    {
        auto it = m_accumulators.find({&expression, index});
        return it == m_accumulators.end() ? QVariant() : it->second.value();
    }

private:
    TReport& m_report;
    TPreparedReport& m_out;
    std::vector<std::unique_ptr<CompiledBand>> m_bands;
    std::map<std::pair<const TReportExpression*, int>, Accumulator> m_accumulators;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;
    int m_pageNo = 0;
    qint64 m_line = 0;

    const TReportPage* m_page = nullptr;
    const CompiledBand* m_pageHeader = nullptr;
    const CompiledBand* m_pageFooter = nullptr;
    TPreparedPage* m_current = nullptr;
    double m_y = 0;
    double m_bottom = 0;
    bool m_pageFresh = false;

    TDataSet* resolveDataSet(const QString& name) const
    {
        TReportDataSet* rds = m_report.FindDataSet(name);
        if (!rds || !rds->DataSet)
            throw EReportError(QStringLiteral("Unbekannter Datensatz \"%1\"").arg(name));
        return rds->DataSet;
    }

    const CompiledBand* compiled(const TReportBand* band) const
    {
        for (const auto& cb : m_bands)
            if (cb->band == band)
                return cb.get();
        return nullptr;
    }

    void noteExpression(const std::shared_ptr<const TReportExpression>& e, const TReportBand* owner)
    {
        if (!e)
            return;
        m_usesTotalPages |= e->UsesTotalPages();
        for (int i = 0; i < int(e->Aggregates().size()); ++i) {
            Accumulator a;
            a.owner = owner;
            a.expression = e.get();
            a.index = i;
            a.function = e->Aggregates()[size_t(i)].Function;
            m_accumulators[{e.get(), i}] = a;
        }
    }

    void compile()
    {
        const TReportTemplate& t = m_report.Template();
        for (const auto& page : t.Pages) {
            for (const auto& band : page->Bands) {
                auto cb = std::make_unique<CompiledBand>();
                cb->band = band.get();
                if (band->Type == TReportBandType::MasterData && !band->DataSet.isEmpty())
                    if (!m_report.FindDataSet(band->DataSet) || !m_report.FindDataSet(band->DataSet)->DataSet)
                        objectError(band->Name, QString(),
                                    QStringLiteral("Unbekannter Datensatz \"%1\"").arg(band->DataSet));
                if (band->Type == TReportBandType::GroupHeader && !band->Condition.trimmed().isEmpty()) {
                    try {
                        cb->condition = TReportExpression::Parse(band->Condition);
                    } catch (const EReportError& e) {
                        objectError(band->Name, band->Condition, e.Message());
                    }
                    noteExpression(cb->condition, band.get());
                }
                for (const auto& obj : band->Objects) {
                    CompiledObject co;
                    co.object = obj.get();
                    try {
                        if (obj->Type == TReportObjectType::Memo && obj->DataField.isEmpty())
                            co.parts = ParseReportText(obj->Text);
                        else if ((obj->Type == TReportObjectType::Picture ||
                                  obj->Type == TReportObjectType::CheckBox) &&
                                 obj->DataField.isEmpty() && !obj->Expression.trimmed().isEmpty())
                            co.expression = TReportExpression::Parse(obj->Expression);
                    } catch (const EReportError& e) {
                        objectError(obj->Name,
                                    obj->Type == TReportObjectType::Memo ? obj->Text : obj->Expression,
                                    e.Message());
                    }
                    if (!obj->DataField.isEmpty()) {
                        if (obj->DataSet.isEmpty())
                            objectError(
                                obj->Name, QString(),
                                QStringLiteral("Zum Feld \"%1\" fehlt der Datensatz").arg(obj->DataField));
                        try {
                            TDataSet* ds = resolveDataSet(obj->DataSet);
                            if (ds->Active() && !ds->FindField(obj->DataField))
                                throw EReportError(
                                    QStringLiteral("Unbekanntes Feld \"%1\" im Datensatz \"%2\"")
                                        .arg(obj->DataField, obj->DataSet));
                        } catch (const EReportError& e) {
                            objectError(obj->Name, QString(), e.Message());
                        }
                    }
                    for (const auto& part : co.parts)
                        noteExpression(part.Expression, band.get());
                    noteExpression(co.expression, band.get());
                    cb->objects.push_back(std::move(co));
                }
                m_bands.push_back(std::move(cb));
            }
        }
        // Each aggregate counts the records of its named band, else of the master band of its
        // block (group bands) or of the page's first master band.
        for (auto& [key, acc] : m_accumulators) {
            const QString bandName = key.first->Aggregates()[size_t(key.second)].Band;
            if (!bandName.isEmpty()) {
                acc.target = t.FindBand(bandName);
                if (!acc.target || acc.target->Type != TReportBandType::MasterData)
                    objectError(acc.owner->Name, key.first->Text(),
                                QStringLiteral("Unbekanntes Datenband \"%1\"").arg(bandName));
                continue;
            }
            for (const auto& page : t.Pages) {
                bool onPage = false;
                for (const auto& b : page->Bands)
                    onPage |= b.get() == acc.owner;
                if (!onPage)
                    continue;
                for (const Block& block : blocks(*page)) {
                    bool inBlock = block.master->band == acc.owner;
                    for (auto* h : block.headers)
                        inBlock |= h->band == acc.owner;
                    for (auto* f : block.footers)
                        inBlock |= f->band == acc.owner;
                    if (inBlock || !acc.target)
                        acc.target = block.master->band;
                    if (inBlock)
                        break;
                }
            }
        }
    }

    std::vector<Block> blocks(const TReportPage& page) const
    {
        std::vector<Block> result;
        std::vector<const CompiledBand*> pendingHeaders;
        for (size_t i = 0; i < page.Bands.size(); ++i) {
            const TReportBand* b = page.Bands[i].get();
            if (b->Type == TReportBandType::GroupHeader)
                pendingHeaders.push_back(compiled(b));
            else if (b->Type == TReportBandType::MasterData) {
                Block block;
                block.headers = pendingHeaders;
                pendingHeaders.clear();
                block.master = compiled(b);
                for (size_t j = i + 1;
                     j < page.Bands.size() && page.Bands[j]->Type == TReportBandType::GroupFooter; ++j)
                    block.footers.push_back(compiled(page.Bands[j].get()));
                result.push_back(block);
            }
        }
        return result;
    }

    const CompiledBand* firstOfType(const TReportPage& page, TReportBandType type) const
    {
        for (const auto& b : page.Bands)
            if (b->Type == type)
                return compiled(b.get());
        return nullptr;
    }

    void resetOwnedBy(const TReportBand* band)
    {
        for (auto& [key, acc] : m_accumulators)
            if (acc.owner == band)
                acc.reset();
    }

    void accumulate(const TReportBand* master)
    {
        for (auto& [key, acc] : m_accumulators) {
            if (acc.target != master)
                continue;
            ++acc.count;
            if (acc.function == QStringLiteral("COUNT"))
                continue;
            QVariant v;
            try {
                v = acc.expression->EvaluateAggregateArgument(acc.index, *this);
            } catch (const Exception& e) {
                objectError(acc.owner->Name, acc.expression->Text(), e.Message());
            }
            const double d = ReportValueToFloat(v);
            acc.sum += d;
            if (acc.count == 1 || d < acc.min)
                acc.min = d;
            if (acc.count == 1 || d > acc.max)
                acc.max = d;
        }
    }

    void pass()
    {
        m_out.Clear();
        m_pageNo = 0;
        m_line = 0;
        for (auto& [key, acc] : m_accumulators)
            acc.reset();
        for (const auto& page : m_report.Template().Pages) {
            m_page = page.get();
            m_pageHeader = firstOfType(*page, TReportBandType::PageHeader);
            m_pageFooter = firstOfType(*page, TReportBandType::PageFooter);
            startPage();
            if (auto* title = firstOfType(*page, TReportBandType::ReportTitle))
                printBand(*title);
            for (const Block& block : blocks(*page))
                runBlock(block);
            if (auto* summary = firstOfType(*page, TReportBandType::Summary))
                printBand(*summary);
            finishPage();
        }
    }

    void startPage()
    {
        m_out.Pages.emplace_back();
        m_current = &m_out.Pages.back();
        m_current->Width = m_page->WidthUnits();
        m_current->Height = m_page->HeightUnits();
        ++m_pageNo;
        m_y = m_page->TopMargin * ReportUnitsPerMm;
        m_bottom = m_current->Height - m_page->BottomMargin * ReportUnitsPerMm -
                   (m_pageFooter ? m_pageFooter->band->Height : 0);
        if (m_pageHeader) {
            resetOwnedBy(m_pageHeader->band);
            printBand(*m_pageHeader, false);
        }
        if (m_pageFooter)
            resetOwnedBy(m_pageFooter->band);
        m_pageFresh = true;
    }

    void finishPage()
    {
        if (!m_pageFooter)
            return;
        m_y = m_current->Height - m_page->BottomMargin * ReportUnitsPerMm - m_pageFooter->band->Height;
        printBand(*m_pageFooter, false);
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    QVariant conditionValue(const CompiledBand& header)
    {
        if (!header.condition)
            return QVariant();
        try {
            return header.condition->Evaluate(*this);
        } catch (const Exception& e) {
            objectError(header.band->Name, header.band->Condition, e.Message());
        }
    }

    void runBlock(const Block& block)
    {
        const TReportBand* master = block.master->band;
        if (master->DataSet.isEmpty()) {
            m_line = 1;
            for (auto* h : block.headers)
                printBand(*h);
            printBand(*block.master);
            accumulate(master);
            for (auto* f : block.footers)
                printBand(*f);
            return;
        }
        TDataSet* ds = resolveDataSet(master->DataSet);
        if (!ds->Active() || ds->IsEmpty())
            return;
        const size_t groups = block.headers.size();
        std::vector<QVariant> values(groups);
        auto startGroups = [&](size_t from, bool first) {
            for (size_t l = from; l < groups; ++l) {
                const CompiledBand& h = *block.headers[l];
                values[l] = conditionValue(h);
                // The footer of the same nesting level sums this group only.
                if (groups - 1 - l < block.footers.size())
                    resetOwnedBy(block.footers[groups - 1 - l]->band);
                if (h.band->StartNewPage && !first && !m_pageFresh)
                    newPage();
                printBand(h);
            }
        };
        auto endGroups = [&](size_t from) {
            for (size_t l = groups; l-- > from;)
                if (groups - 1 - l < block.footers.size())
                    printBand(*block.footers[groups - 1 - l]);
            // Footers without a matching header close the whole list.
            if (from == 0)
                for (size_t k = groups; k < block.footers.size(); ++k)
                    printBand(*block.footers[k]);
        };
        m_line = 0;
        ds->First();
        startGroups(0, true);
        bool first = true;
        while (!ds->Eof()) {
            if (master->StartNewPage && !first && !m_pageFresh)
                newPage();
            ++m_line;
            printBand(*block.master);
            accumulate(master);
            first = false;
            ds->Next();
            size_t changed = groups;
            if (ds->Eof())
                changed = 0;
            else
                for (size_t l = 0; l < groups; ++l)
                    if (conditionValue(*block.headers[l]) != values[l]) {
                        changed = l;
                        break;
                    }
            if (changed < groups || ds->Eof()) {
                if (!ds->Eof()) {
                    ds->Prior();
                    endGroups(changed);
                    ds->Next();
                    startGroups(changed, false);
                } else
                    endGroups(0);
            }
        }
    }

    QString memoText(const CompiledObject& co)
    {
        const TReportObject& o = *co.object;
        if (!o.DataField.isEmpty())
            return ReportFormatValue(FieldValue(o.DataSet, o.DataField), o.DisplayFormat);
        QString text;
        for (const auto& part : co.parts) {
            if (!part.Expression) {
                text += part.Literal;
                continue;
            }
            try {
                text += ReportFormatValue(part.Expression->Evaluate(*this), o.DisplayFormat);
            } catch (const Exception& e) {
                objectError(o.Name, QLatin1Char('[') + part.Expression->Text() + QLatin1Char(']'),
                            e.Message());
            }
        }
        return text;
    }

    QVariant objectValue(const CompiledObject& co)
    {
        const TReportObject& o = *co.object;
        try {
            if (!o.DataField.isEmpty())
                return FieldValue(o.DataSet, o.DataField);
            if (co.expression)
                return co.expression->Evaluate(*this);
        } catch (const Exception& e) {
            objectError(o.Name,
                        o.DataField.isEmpty() ? o.Expression : o.DataSet + QStringLiteral(".") + o.DataField,
                        e.Message());
        }
        return QVariant();
    }

    std::vector<TPageItem> buildItems(const CompiledBand& cb, double& height)
    {
        std::vector<TPageItem> items;
        items.reserve(cb.objects.size());
        height = cb.band->Height;
        for (const CompiledObject& co : cb.objects) {
            const TReportObject& o = *co.object;
            if (!o.Visible)
                continue;
            TPageItem it;
            it.Name = o.Name;
            it.Rect = QRectF(o.Left, o.Top, o.Width, o.Height);
            switch (o.Type) {
            case TReportObjectType::Memo: {
                it.Type = TPageItemType::Text;
                try {
                    it.Text = memoText(co);
                } catch (const EReportError& e) {
                    if (e.Message().startsWith(QStringLiteral("Fehler im Objekt")))
                        throw;
                    objectError(o.Name, o.DataSet + QStringLiteral(".") + o.DataField, e.Message());
                }
                it.Font = o.Font;
                it.Align = o.HAlign | o.VAlign;
                it.WordWrap = o.WordWrap;
                it.Frame = o.Frame;
                it.Fill = o.Fill;
                if (o.Stretch) {
                    const double needed = ReportTextHeight(o.Font, o.Width, it.Text, o.WordWrap);
                    if (needed > o.Height)
                        it.Rect.setHeight(needed);
                }
                break;
            }
            case TReportObjectType::Line:
                it.Type = TPageItemType::Line;
                it.LineWidth = o.LineWidth;
                it.Color = o.Color;
                break;
            case TReportObjectType::Rectangle:
                it.Type = TPageItemType::Rectangle;
                it.LineWidth = o.LineWidth;
                it.Color = o.Color;
                it.Fill = o.Fill;
                break;
            case TReportObjectType::Picture:
                it.Type = TPageItemType::Image;
                it.KeepAspect = o.KeepAspect;
                it.Center = o.Center;
                it.Image =
                    (!o.DataField.isEmpty() || co.expression) ? imageFromValue(objectValue(co)) : o.Picture;
                break;
            case TReportObjectType::CheckBox:
                it.Type = TPageItemType::CheckBox;
                it.Checked = (!o.DataField.isEmpty() || co.expression) ? ReportValueToBool(objectValue(co))
                                                                       : o.Checked;
                break;
            }
            height = qMax(height, it.Rect.bottom());
            items.push_back(std::move(it));
        }
        return items;
    }

    void printBand(const CompiledBand& cb, bool checkFit = true)
    {
        double height = 0;
        std::vector<TPageItem> items = buildItems(cb, height);
        if (checkFit && !m_pageFresh && m_y + height > m_bottom + 0.001) {
            newPage();
            items = buildItems(cb, height);
        }
        const double left = m_page->LeftMargin * ReportUnitsPerMm;
        for (TPageItem& it : items) {
            it.Rect.translate(left, m_y);
            m_current->Items.push_back(std::move(it));
        }
        m_y += height;
        if (checkFit)
            m_pageFresh = false;
    }
};

// Walks a report's data sets without the controls following, and puts every cursor back.
class TDataSetGuard
{
public:
    explicit TDataSetGuard(const QList<TReportDataSet*>& sets)
    {
        for (TReportDataSet* rds : sets) {
            TDataSet* ds = rds ? rds->DataSet : nullptr;
            if (!ds || !ds->Active())
                continue;
            bool seen = false;
            for (const auto& e : m_entries)
                seen |= e.first == ds;
            if (seen)
                continue;
            m_entries.emplace_back(ds, ds->GetBookmark());
            ds->DisableControls();
        }
    }
    ~TDataSetGuard()
    {
        for (auto& [ds, bm] : m_entries) {
            try {
                if (ds->Active() && bm && ds->BookmarkValid(bm))
                    ds->GotoBookmark(bm);
            } catch (...) {
            }
            ds->EnableControls();
        }
    }
    TDataSetGuard(const TDataSetGuard&) = delete;
    TDataSetGuard& operator=(const TDataSetGuard&) = delete;

private:
    std::vector<std::pair<TDataSet*, TBookmark>> m_entries;
};

} // namespace

TReportDataSet::TReportDataSet(QObject* owner, const QString& name, TDataSet* dataSet)
    : QObject(owner), DataSet(dataSet)
{
    setObjectName(name);
}

TReportDataSet::~TReportDataSet() = default;

TReport::TReport(QObject* owner) : QObject(owner) {}

TReport::~TReport() = default;

void TReport::LoadFromXml(const QString& xml)
{
    m_template = TReportTemplate::FromXml(xml);
}

void TReport::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Der Report %1 ist nicht vorhanden!").arg(fileName));
    LoadFromXml(QString::fromUtf8(f.readAll()));
}

void TReport::SaveToFile(const QString& fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EReportError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(fileName));
    f.write(SaveToXml().toUtf8());
}

void TReport::AddDataSet(TReportDataSet* dataSet)
{
    if (dataSet && !m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TReport::RemoveDataSet(TReportDataSet* dataSet)
{
    m_dataSets.removeAll(dataSet);
}

void TReport::ClearDataSets()
{
    m_dataSets.clear();
}

TReportDataSet* TReport::FindDataSet(const QString& name) const
{
    for (const auto& p : m_dataSets)
        if (p && p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p.data();
    return nullptr;
}

QList<TReportDataSet*> TReport::DataSets() const
{
    QList<TReportDataSet*> list;
    for (const auto& p : m_dataSets)
        if (p)
            list.append(p.data());
    return list;
}

void TReport::SetVariable(const QString& name, const QVariant& value)
{
    for (auto& v : m_variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
            v.Value = value;
            return;
        }
    m_variables.push_back({name, value});
}

QVariant TReport::Variable(const QString& name) const
{
    for (const auto& v : m_variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return v.Value;
    for (const auto& v : m_template.Variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return v.Value;
    return QVariant();
}

bool TReport::HasVariable(const QString& name) const
{
    for (const auto& v : m_variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    for (const auto& v : m_template.Variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TReport::AddFunction(const QString& declaration, const QString& category, const QString& description)
{
    const QString name = functionName(declaration);
    Q_ASSERT(!name.isEmpty());
    for (auto& f : m_functions)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
            f.Declaration = declaration;
            f.Category = category;
            f.Description = description;
            return;
        }
    m_functions.append({name, declaration, category, description});
}

bool TReport::HasFunction(const QString& name) const
{
    for (const auto& f : m_functions)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TReport::PrepareReport()
{
    TDataSetGuard guard(DataSets());
    TPreparedReport result;
    TPreparer preparer(*this, result);
    preparer.run();
    m_prepared = std::move(result);
}

void TReport::ShowReport(QWidget* parent)
{
    PrepareReport();
    ShowPreparedReport(parent);
}

void TReport::ShowPreparedReport(QWidget* parent)
{
    if (previewHandler()) {
        previewHandler()(*this);
        return;
    }
    TReportPreview preview(m_prepared, parent);
    preview.exec();
}

void TReport::SetPreviewHandler(std::function<void(TReport&)> handler)
{
    previewHandler() = std::move(handler);
}

void TReport::SetPrintHandler(std::function<bool(TReport&, bool)> handler)
{
    printHandler() = std::move(handler);
}

bool TReport::Print(bool showDialog, QWidget* parent)
{
    PrepareReport();
    if (printHandler())
        return printHandler()(*this, showDialog);
    QPrinter printer(QPrinter::HighResolution);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, qMax(1, m_prepared.PageCount()));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PrintPreparedReport(m_prepared, printer);
    return true;
}

void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer)
{
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    RenderPreparedReport(printer, report, from, to);
}

/*
 * Turns a report template and its data sets into prepared pages, then hands them to the preview, a
 * printer or a PDF. TReport holds the template, data sets, variables and functions; PrepareReport
 * protects the cursors with TDataSetGuard and lets TPreparer do the work. TPreparer compiles the
 * bands once and then runs over blocks, groups, records and bands, placing items at a running
 * height. That height, the current page and the totals are shared state, which keepTogether can
 * take back when a band runs onto a new page. ShowPreparedReport shows the last prepared result,
 * so PrepareReport has to come first.
 */
#include "platform/report/report.h"

#include "platform/report/reportpreview.h"

#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/qrcode.h"
#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>

#include <map>

namespace {

// A static inside the function exists from the first call on, whatever the order in which other
// static objects are set up. The reference lets SetPreviewHandler replace it.
std::function<void(TReport&)>& previewHandler()
{
    static std::function<void(TReport&)> handler;
    return handler;
}

// Kept like the preview handler. Its second argument is the showDialog of Print, and its result
// becomes the result of Print.
std::function<bool(TReport&, bool)>& printHandler()
{
    static std::function<bool(TReport&, bool)> handler;
    return handler;
}

// Adds the object and, where there is one, the expression to an error. buildItems recognises a
// finished message by its first words, so a new wording here must be changed there too.
[[noreturn]] void objectError(const QString& object, const QString& expression, const QString& what)
{
    if (expression.isEmpty())
        throw EReportError(QStringLiteral("Fehler im Objekt \"%1\": %2").arg(object, what));
    throw EReportError(
        QStringLiteral("Fehler im Objekt \"%1\" beim Ausdruck \"%2\": %3").arg(object, expression, what));
}

// Takes the bare name out of a declaration: "function Twice(x: Integer): Integer" gives "Twice".
// Text that starts with neither letter, digit nor underscore gives an empty name.
QString functionName(const QString& declaration)
{
    QString d = declaration.trimmed();
    for (const char* kw : {"function", "procedure"}) {
        const QString k = QString::fromLatin1(kw);
        // The white space after the keyword is required, so a function named "FunctionList" keeps
        // its whole name.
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

// Accepts images, pixmaps and encoded bytes whose format Qt detects. Null values, other types and
// bytes that are no image give a null image, which leaves the place empty instead of stopping the
// report.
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

// A template object with its expressions already parsed. A memo uses the parts, the other types
// with a value use the expression; a null expression means none was given.
struct CompiledObject
{
    // Points into the template, which therefore must not change while the report is prepared.
    const TReportObject* object = nullptr;
    std::vector<TReportTextPart> parts;
    std::shared_ptr<const TReportExpression> expression;
    std::shared_ptr<const TReportExpression> printCondition;
};

// A band with its links resolved. The bands are owned by TPreparer, so the pointers between them
// are plain ones.
struct CompiledBand
{
    const TReportBand* band = nullptr;
    std::vector<CompiledObject> objects;
    std::shared_ptr<const TReportExpression> condition;
    std::shared_ptr<const TReportExpression> printCondition;
    const CompiledBand* child = nullptr;
    // Set by linkBands for child bands. Aggregates in a child follow this pointer up to find the
    // records they count.
    const CompiledBand* parent = nullptr;
    // Master band: its detail bands, in page order.
    std::vector<const CompiledBand*> details;
};

// The running state of one aggregate. The owner is the band the expression stands in and decides
// when it is reset; the target is the data band whose records it counts.
struct Accumulator
{
    const TReportBand* owner = nullptr;
    const TReportBand* target = nullptr;
    const TReportExpression* expression = nullptr;
    // The place of the aggregate within its expression, as one expression can hold several.
    int index = 0;
    QString function;
    double sum = 0;
    qint64 count = 0;
    // Without meaning until the first record, which overwrites both limits.
    double min = 0;
    double max = 0;

    void reset()
    {
        sum = 0;
        count = 0;
        min = max = 0;
    }
    // After the values 4, 6 and 11, COUNT gives 3, AVG 7, MIN 4 and MAX 11. Any other name gives
    // the sum, 21.
    QVariant value() const
    {
        if (function == QStringLiteral("COUNT"))
            return QVariant(qlonglong(count));
        // Without records the average is 0, which avoids a division by zero.
        if (function == QStringLiteral("AVG"))
            return count ? QVariant(sum / double(count)) : QVariant(0.0);
        if (function == QStringLiteral("MIN"))
            return min;
        if (function == QStringLiteral("MAX"))
            return max;
        return sum;
    }
};

// A master band with the group bands around it. The two lists run in opposite directions, as on
// the page: headers country, city stand against footers city, country.
struct Block
{
    std::vector<const CompiledBand*> headers; // outer group first
    const CompiledBand* master = nullptr;
    std::vector<const CompiledBand*> footers; // inner group first
};

// A template page sorted by what its bands do. A missing band is a null pointer.
struct CompiledPage
{
    const TReportPage* page = nullptr;
    const CompiledBand* title = nullptr;
    const CompiledBand* pageHeader = nullptr;
    const CompiledBand* pageFooter = nullptr;
    const CompiledBand* summary = nullptr;
    std::vector<Block> blocks;
};

using AccumulatorMap = std::map<std::pair<const TReportExpression*, int>, Accumulator>;

// Runs the report and answers the questions of its expressions: while one is evaluated, it calls
// back here for variables, fields, functions and totals, which therefore reflect the place
// reached.
class TPreparer : public TReportExprContext
{
public:
    TPreparer(TReport& report, TPreparedReport& out) : m_report(report), m_out(out) {}

    // The number of pages is known only after everything has been laid out. A report that asks for
    // it runs twice: with three pages the first pass prints 0 and the second prints 3. User
    // functions are then called in both passes.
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
        // Names are compared in capitals. The built-in names come first, so a variable of the
        // report called "Date" cannot replace the built-in one.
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
        // The address of the report as a number, for functions that need to know which report
        // calls them.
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
        // The field is looked up before this test, so a misspelt name is reported even when there
        // are no records.
        if (ds->IsEmpty())
            return QVariant();
        return f->Value();
    }

    // The name is checked against the declared functions first and handed on in capitals, so the
    // handler can compare it without regard to the spelling in the template.
    QVariant CallFunction(const QString& name, const QVariantList& args) override
    {
        if (!m_report.HasFunction(name))
            throw EReportError(QStringLiteral("Unbekannte Funktion \"%1\"").arg(name));
        if (!m_report.OnUserFunction)
            throw EReportError(QStringLiteral("Die Funktion \"%1\" ist nicht verfügbar").arg(name));
        return m_report.OnUserFunction(name.toUpper(), args);
    }

    // Gives the value reached so far. An aggregate in a footer thus shows the total of the records
    // printed before it.
    QVariant AggregateValue(const TReportExpression& expression, int index) override
    {
        auto it = m_accumulators.find({&expression, index});
        return it == m_accumulators.end() ? QVariant() : it->second.value();
    }

private:
    // What a band that keeps together undoes when it did not fit on its page.
    struct Snapshot
    {
        size_t pages = 0;
        size_t items = 0;
        size_t outline = 0;
        double y = 0;
        double bottom = 0;
        bool fresh = false;
        int pageNo = 0;
        qint64 line = 0;
        AccumulatorMap accumulators;
    };

    TReport& m_report;
    TPreparedReport& m_out;
    // Held by pointer so that a band keeps its address while the list grows; other bands and the
    // blocks refer to it.
    std::vector<std::unique_ptr<CompiledBand>> m_bands;
    std::vector<CompiledPage> m_pages;
    // Keyed by the address of the expression and the place of the aggregate in it. The compiled
    // bands keep the expressions alive.
    AccumulatorMap m_accumulators;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;
    int m_pageNo = 0;
    qint64 m_line = 0;

    const CompiledPage* m_page = nullptr;
    // Points into the list of pages and becomes invalid when that list grows. startPage and
    // restore set it again after changing the list.
    TPreparedPage* m_current = nullptr;
    // Where the next band starts, in report units from the top of the page.
    double m_y = 0;
    // The lowest edge a band may reach: above the bottom margin and the page footer.
    double m_bottom = 0;
    // True while the page holds no more than its header. A fresh page is not left for another one,
    // which prevents empty pages and endless page breaks for a band higher than the paper.
    bool m_pageFresh = false;

    TDataSet* resolveDataSet(const QString& name) const
    {
        TReportDataSet* rds = m_report.FindDataSet(name);
        // A name without an entry and an entry without a data set are reported alike.
        if (!rds || !rds->DataSet)
            throw EReportError(QStringLiteral("Unbekannter Datensatz \"%1\"").arg(name));
        return rds->DataSet;
    }

    // A band's data set is looked up when the band runs: an earlier band (the report title) may
    // have made it.
    TDataSet* bandDataSet(const CompiledBand& cb) const
    {
        // Adds the name of the band, which resolveDataSet does not know.
        try {
            return resolveDataSet(cb.band->DataSet);
        } catch (const EReportError& e) {
            objectError(cb.band->Name, QString(), e.Message());
        }
    }

    CompiledBand* compiled(const TReportBand* band) const
    {
        for (const auto& cb : m_bands)
            if (cb->band == band)
                return cb.get();
        return nullptr;
    }

    // Creates one accumulator for each aggregate in the expression: a sum divided by a count gets
    // the places 0 and 1. The target is still open here and is filled in by targetAccumulators.
    void noteExpression(const std::shared_ptr<const TReportExpression>& e, const TReportBand* owner)
    {
        if (!e)
            return;
        // Once one expression asks for the number of pages, the second pass stays required.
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

    std::shared_ptr<const TReportExpression> parse(const QString& text, const QString& owner,
                                                   const TReportBand* band)
    {
        // Blank text gives a null pointer. expressionTrue reads that as true, and conditionValue
        // as one value shared by all records.
        if (text.trimmed().isEmpty())
            return nullptr;
        std::shared_ptr<const TReportExpression> e;
        try {
            e = TReportExpression::Parse(text);
        } catch (const EReportError& error) {
            objectError(owner, text, error.Message());
        }
        noteExpression(e, band);
        return e;
    }

    // Parses what the object prints and registers its aggregates. A data field takes precedence:
    // with one set, the object's text or expression is not even parsed.
    void compileObject(CompiledBand& cb, const TReportObject& obj)
    {
        const TReportBand* band = cb.band;
        CompiledObject co;
        co.object = &obj;
        if (obj.Type == TReportObjectType::Memo && obj.DataField.isEmpty()) {
            try {
                co.parts = ParseReportText(obj.Text);
            } catch (const EReportError& e) {
                objectError(obj.Name, obj.Text, e.Message());
            }
            for (const auto& part : co.parts)
                noteExpression(part.Expression, band);
        } else if ((obj.Type == TReportObjectType::Picture || obj.Type == TReportObjectType::CheckBox ||
                    obj.Type == TReportObjectType::QRCode) &&
                   obj.DataField.isEmpty())
            co.expression = parse(obj.Expression, obj.Name, band);
        co.printCondition = parse(obj.PrintCondition, obj.Name, band);
        // Finds a wrong field before any page is built, provided the data set is already open.
        if (!obj.DataField.isEmpty()) {
            if (obj.DataSet.isEmpty())
                objectError(obj.Name, QString(),
                            QStringLiteral("Zum Feld \"%1\" fehlt der Datensatz").arg(obj.DataField));
            // A data set made while the report runs is checked when the object prints.
            TReportDataSet* rds = m_report.FindDataSet(obj.DataSet);
            TDataSet* ds = rds ? rds->DataSet : nullptr;
            if (ds && ds->Active() && !ds->FindField(obj.DataField))
                objectError(obj.Name, QString(),
                            QStringLiteral("Unbekanntes Feld \"%1\" im Datensatz \"%2\"")
                                .arg(obj.DataField, obj.DataSet));
        }
        cb.objects.push_back(std::move(co));
    }

    // The order matters: linkBands and compilePage look up bands that must already be compiled,
    // and targetAccumulators needs the links and blocks of all pages.
    void compile()
    {
        const TReportTemplate& t = m_report.Template();
        for (const auto& page : t.Pages) {
            for (const auto& band : page->Bands) {
                auto cb = std::make_unique<CompiledBand>();
                cb->band = band.get();
                if (band->Type == TReportBandType::GroupHeader)
                    cb->condition = parse(band->Condition, band->Name, band.get());
                cb->printCondition = parse(band->PrintCondition, band->Name, band.get());
                for (const auto& obj : band->Objects)
                    compileObject(*cb, *obj);
                m_bands.push_back(std::move(cb));
            }
            linkBands(*page);
            m_pages.push_back(compilePage(*page));
        }
        targetAccumulators();
    }

    // Children named by their parents, and detail bands under the master band before them.
    void linkBands(const TReportPage& page)
    {
        // The master band that detail bands now belong to. A group band ends it, so a detail band
        // after a group footer has no master and is refused.
        CompiledBand* master = nullptr;
        for (const auto& b : page.Bands) {
            CompiledBand* cb = compiled(b.get());
            if (!b->Child.isEmpty()) {
                CompiledBand* child = nullptr;
                for (const auto& other : page.Bands)
                    if (other->Name.compare(b->Child, Qt::CaseInsensitive) == 0)
                        child = compiled(other.get());
                if (!child)
                    objectError(b->Name, QString(),
                                QStringLiteral("Unbekanntes Kindband \"%1\"").arg(b->Child));
                if (child->band->Type != TReportBandType::Child || child == cb)
                    objectError(b->Name, QString(),
                                QStringLiteral("Das Band \"%1\" ist kein Kindband").arg(child->band->Name));
                // A child has a single parent, so its aggregates lead to one data band.
                if (child->parent)
                    objectError(child->band->Name, QString(),
                                QStringLiteral("Das Kindband gehört schon zum Band \"%1\"")
                                    .arg(child->parent->band->Name));
                cb->child = child;
                child->parent = cb;
            }
            switch (b->Type) {
            case TReportBandType::MasterData:
                master = cb;
                break;
            case TReportBandType::GroupHeader:
            case TReportBandType::GroupFooter:
                master = nullptr;
                break;
            case TReportBandType::DetailData:
                if (!master)
                    objectError(b->Name, QString(),
                                QStringLiteral("Vor dem Detailband fehlt sein Masterband"));
                master->details.push_back(cb);
                break;
            default:
                break;
            }
        }
    }

    // Sorts the bands into blocks. The sequence header A, header B, master, footer, footer, master
    // gives one block with two headers and two footers and a second block without groups.
    CompiledPage compilePage(const TReportPage& page) const
    {
        CompiledPage cp;
        cp.page = &page;
        // The first band of a type is used; further ones of that type have no effect here.
        auto first = [&](TReportBandType type) -> const CompiledBand* {
            for (const auto& b : page.Bands)
                if (b->Type == type)
                    return compiled(b.get());
            return nullptr;
        };
        cp.title = first(TReportBandType::ReportTitle);
        cp.pageHeader = first(TReportBandType::PageHeader);
        cp.pageFooter = first(TReportBandType::PageFooter);
        cp.summary = first(TReportBandType::Summary);
        // The group headers since the last master band; the next master band takes them all.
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
                // Collects the footers behind the master band. Details and children in between are
                // passed over, while any other band ends the search.
                for (size_t j = i + 1; j < page.Bands.size(); ++j) {
                    const TReportBandType type = page.Bands[j]->Type;
                    if (type == TReportBandType::GroupFooter)
                        block.footers.push_back(compiled(page.Bands[j].get()));
                    else if (type != TReportBandType::DetailData && type != TReportBandType::Child)
                        break;
                }
                cp.blocks.push_back(block);
            }
        }
        return cp;
    }

    // Each aggregate counts the records of its named band, else of the detail band it sits in,
    // else of the master band of its block (group bands) or of the page's first master band.
    void targetAccumulators()
    {
        const TReportTemplate& t = m_report.Template();
        for (auto& [key, acc] : m_accumulators) {
            const QString bandName = key.first->Aggregates()[size_t(key.second)].Band;
            if (!bandName.isEmpty()) {
                // A named band may stand on another page of the template, but must be a master or
                // detail band, since only those have records to count.
                acc.target = t.FindBand(bandName);
                if (!acc.target || (acc.target->Type != TReportBandType::MasterData &&
                                    acc.target->Type != TReportBandType::DetailData))
                    objectError(acc.owner->Name, key.first->Text(),
                                QStringLiteral("Unbekanntes Datenband \"%1\"").arg(bandName));
                continue;
            }
            // A child band counts what the band at the top of its chain counts.
            const CompiledBand* root = compiled(acc.owner);
            while (root->parent)
                root = root->parent;
            if (root->band->Type == TReportBandType::DetailData) {
                acc.target = root->band;
                continue;
            }
            for (const CompiledPage& cp : m_pages) {
                if (cp.page != t.PageOf(root->band))
                    continue;
                for (const Block& block : cp.blocks) {
                    bool inBlock = block.master == root;
                    for (auto* h : block.headers)
                        inBlock |= h == root;
                    for (auto* f : block.footers)
                        inBlock |= f == root;
                    // The first block serves as a fallback, for a summary or a page footer for
                    // example, and is replaced once the block that contains the band is found.
                    if (inBlock || !acc.target)
                        acc.target = block.master->band;
                    if (inBlock)
                        break;
                }
            }
        }
    }

    // Starts the totals printed in this band again from zero.
    void resetOwnedBy(const TReportBand* band)
    {
        for (auto& [key, acc] : m_accumulators)
            if (acc.owner == band)
                acc.reset();
    }

    // Covers the child bands as well, because they print together with the band. A null pointer
    // does nothing, which runGroup relies on for groups without a footer.
    void resetOwnedBy(const CompiledBand* band)
    {
        for (; band; band = band->child)
            resetOwnedBy(band->band);
    }

    // Adds the current record to the aggregates that target this band. The cursor must still stand
    // on that record, as the arguments are evaluated here.
    void accumulate(const TReportBand* dataBand)
    {
        for (auto& [key, acc] : m_accumulators) {
            if (acc.target != dataBand)
                continue;
            ++acc.count;
            // Counting needs no argument, so none is evaluated.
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
            // The first record sets both limits. Otherwise the 0 from the reset would remain as
            // the minimum of 5 and 8.
            if (acc.count == 1 || d < acc.min)
                acc.min = d;
            if (acc.count == 1 || d > acc.max)
                acc.max = d;
        }
    }

    // Lays out the whole report from a clean start, so the second pass repeats the first with
    // nothing left over but the number of pages.
    void pass()
    {
        m_out.Clear();
        // Reset here but not for each template page, so numbering runs on through the whole
        // report.
        m_pageNo = 0;
        m_line = 0;
        for (auto& [key, acc] : m_accumulators)
            acc.reset();
        for (const CompiledPage& cp : m_pages) {
            m_page = &cp;
            // The title is passed only here; pages started later by newPage do without it.
            startPage(cp.title);
            for (const Block& block : cp.blocks)
                runBlock(block);
            // The summary comes before the footer, as it may itself start a new page and must
            // close the old one first.
            if (cp.summary)
                printClosing(*cp.summary);
            finishPage();
        }
    }

    // Adds the designed heights of the footer and its children. A print condition is not asked, so
    // the room stays reserved even where a footer does not print.
    double footerHeight() const
    {
        double height = 0;
        for (const CompiledBand* b = m_page->pageFooter; b; b = b->child)
            if (b->band->Visible)
                height += b->band->Height;
        return height;
    }

    // A page of the report; the first page of a template page starts with its report title, and
    // the page header follows under it, as the designer stacks them.
    void startPage(const CompiledBand* title = nullptr)
    {
        const TReportPage& page = *m_page->page;
        m_out.Pages.emplace_back();
        // Taken again after adding the page, since a growing list may move its elements.
        m_current = &m_out.Pages.back();
        m_current->Width = page.WidthUnits();
        m_current->Height = page.HeightUnits();
        ++m_pageNo;
        m_y = page.TopMargin * ReportUnitsPerMm;
        // On a page 1000 units high with a bottom margin of 40 and a footer of 60, bands may reach
        // down to 900.
        m_bottom = m_current->Height - page.BottomMargin * ReportUnitsPerMm - footerHeight();
        // Totals in the page footer cover one page, so they start again here.
        if (m_page->pageFooter)
            resetOwnedBy(m_page->pageFooter);
        // Remembered to notice afterwards whether the title has moved on to another page.
        const size_t pages = m_out.Pages.size();
        bool titled = false;
        if (title) {
            // Keeps the title on this page even when it is higher than the paper.
            m_pageFresh = true;
            titled = printChain(*title);
        }
        // A child of the title that asked for a page of its own has started the next page,
        // header and all.
        if (m_out.Pages.size() != pages)
            return;
        if (m_page->pageHeader) {
            resetOwnedBy(m_page->pageHeader);
            // Printed without a fit check: a header that started a new page would print itself
            // again without end.
            printChain(*m_page->pageHeader, false);
        }
        // A page with a title counts as used, so a following band that asks for its own page moves
        // to the next one.
        m_pageFresh = !titled;
    }

    // Places the footer from the bottom edge upwards, wherever the bands above ended. The fit
    // check is off, as newPage calls this method.
    void finishPage()
    {
        if (!m_page->pageFooter)
            return;
        m_y = m_current->Height - m_page->page->BottomMargin * ReportUnitsPerMm - footerHeight();
        printChain(*m_page->pageFooter, false);
    }

    void newPage()
    {
        // The footer belongs to the old page and must be printed before startPage switches to the
        // new one.
        finishPage();
        startPage();
    }

    // The values are assigned by position and must follow the order of the fields in Snapshot.
    Snapshot snapshot() const
    {
        return {m_out.Pages.size(),
                m_current->Items.size(),
                m_current->Outline.size(),
                m_y,
                m_bottom,
                m_pageFresh,
                m_pageNo,
                m_line,
                m_accumulators};
    }

    void restore(const Snapshot& s)
    {
        // Drops the pages added since the snapshot. Cutting back the items of the remaining page
        // also removes the footer that newPage had put on it.
        m_out.Pages.resize(s.pages);
        m_current = &m_out.Pages.back();
        m_current->Items.resize(s.items);
        m_current->Outline.resize(s.outline);
        m_y = s.y;
        m_bottom = s.bottom;
        m_pageFresh = s.fresh;
        m_pageNo = s.pageNo;
        m_line = s.line;
        m_accumulators = s.accumulators;
    }

    // Prints `body`; when it ran onto a new page, it is taken back and printed again from the top
    // of a new page. Where it does not fit on a whole page either, it flows on.
    void keepTogether(bool keep, const std::function<void()>& body, const std::function<void()>& rewind = {})
    {
        // On a fresh page another page would offer no more room, so the content is printed once
        // and flows on.
        if (!keep || m_pageFresh) {
            body();
            return;
        }
        const Snapshot s = snapshot();
        body();
        // The same number of pages means that everything fitted.
        if (m_out.Pages.size() == s.pages)
            return;
        restore(s);
        // Runs before newPage, so that the footer and header printed there see the first record of
        // the content and not a later one.
        if (rewind)
            rewind();
        newPage();
        // Not checked a second time; content longer than a page continues on the next.
        body();
    }

    bool expressionTrue(const std::shared_ptr<const TReportExpression>& e, const QString& owner)
    {
        // No condition means the band or object prints.
        if (!e)
            return true;
        try {
            return ReportValueToBool(e->Evaluate(*this));
        } catch (const Exception& error) {
            objectError(owner, e->Text(), error.Message());
        }
    }

    // A band switched off in the template does not have its condition evaluated.
    bool bandPrints(const CompiledBand& cb)
    {
        return cb.band->Visible && expressionTrue(cb.printCondition, cb.band->Name);
    }

    // Prints a band and the chain of children it names, each where its print condition holds;
    // false when the band itself does not print. A group header's texts go into the outline.
    bool printChain(const CompiledBand& cb, bool checkFit = true, int outlineLevel = -1)
    {
        if (!bandPrints(cb))
            return false;
        printWithChildren(cb, checkFit, outlineLevel);
        return true;
    }

    void printWithChildren(const CompiledBand& cb, bool checkFit = true, int outlineLevel = -1)
    {
        printBand(cb, checkFit, outlineLevel);
        // The chain ends at the first child that does not print; children behind it are left out
        // too. They get no outline level, so a group has one entry.
        for (const CompiledBand* c = cb.child; c && bandPrints(*c); c = c->child) {
            if (checkFit && c->band->StartNewPage && !m_pageFresh)
                newPage();
            printBand(*c, checkFit);
        }
    }

    // Footers and the summary may ask for a page of their own.
    void printClosing(const CompiledBand& cb)
    {
        if (!bandPrints(cb))
            return;
        if (cb.band->StartNewPage && !m_pageFresh)
            newPage();
        printWithChildren(cb);
    }

    // A header without a condition yields the same null value for every record, which makes the
    // whole list one group.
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

    // One record of a data band: the band with its children, then its detail bands.
    void printRecord(const CompiledBand& cb)
    {
        // No rewind is needed: this band's own cursor does not move here, and a detail band with a
        // data set starts again from its first record.
        keepTogether(cb.band->KeepTogether, [&] {
            // Raised before printing so that the band shows its own number, and taken back when it
            // does not print. Skipped records thus leave no gaps.
            ++m_line;
            if (!printChain(cb)) {
                --m_line;
                return;
            }
            // Follows the printing, so a total inside the data band itself shows the records
            // before this one. A record whose band does not print is neither counted nor given
            // details.
            accumulate(cb.band);
            for (const CompiledBand* detail : cb.details)
                runDataBand(*detail);
        });
    }

    // Every record of a master or detail band's data set; without a data set the band prints once.
    void runDataBand(const CompiledBand& cb)
    {
        // Details count from 1 under each master record; restoring the number afterwards lets the
        // master's own count go on.
        const qint64 outerLine = m_line;
        m_line = 0;
        if (cb.band->DataSet.isEmpty())
            printRecord(cb);
        else {
            TDataSet* ds = bandDataSet(cb);
            // A closed data set prints nothing and is no error.
            if (ds->Active())
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    // Applies from the second printed record on, so the details begin on the page
                    // of their master.
                    if (cb.band->StartNewPage && m_line > 0 && !m_pageFresh)
                        newPage();
                    printRecord(cb);
                }
        }
        m_line = outerLine;
    }

    void runBlock(const Block& block)
    {
        const CompiledBand& master = *block.master;
        // Without a data set the headers, the band and the footers print once each, which suits
        // fixed content.
        if (master.band->DataSet.isEmpty()) {
            m_line = 0;
            for (size_t l = 0; l < block.headers.size(); ++l)
                printChain(*block.headers[l], true, int(l));
            printRecord(master);
            for (auto* f : block.footers)
                printClosing(*f);
            return;
        }
        TDataSet* ds = bandDataSet(master);
        // Without records the whole block is left out, its group headers and footers included.
        if (!ds->Active() || ds->IsEmpty())
            return;
        m_line = 0;
        // The value that opened the running group, one for each level.
        std::vector<QVariant> values(block.headers.size());
        bool first = true;
        ds->First();
        // Each call prints one outermost group and moves the cursor past it, which is what ends
        // this loop.
        while (!ds->Eof())
            runGroup(block, *ds, 0, values, first);
        // Footers without a matching header close the whole list.
        for (size_t k = block.headers.size(); k < block.footers.size(); ++k)
            printClosing(*block.footers[k]);
    }

    // Looks at the outer levels as well: two neighbouring cities of the same name in different
    // countries are two groups, although the city value has not changed.
    bool groupChanged(const Block& block, size_t level, const std::vector<QVariant>& values)
    {
        for (size_t l = 0; l <= level; ++l)
            if (conditionValue(*block.headers[l]) != values[l])
                return true;
        return false;
    }

    // The group of `level` that starts at the current record, up to the record where it or an
    // outer group changes; below the innermost group, one record.
    void runGroup(const Block& block, TDataSet& ds, size_t level, std::vector<QVariant>& values, bool& first)
    {
        const size_t groups = block.headers.size();
        // Below the innermost group, one record is printed and the cursor moves on. The groups
        // above advance only through this step.
        if (level == groups) {
            if (block.master->band->StartNewPage && !first && !m_pageFresh)
                newPage();
            printRecord(*block.master);
            first = false;
            ds.Next();
            return;
        }
        const CompiledBand& header = *block.headers[level];
        // The footer of the same nesting level sums this group only.
        const size_t footerIndex = groups - 1 - level;
        const CompiledBand* footer =
            footerIndex < block.footers.size() ? block.footers[footerIndex] : nullptr;
        // Kept for the second attempt: the group moves the cursor and the flag, and the snapshot
        // holds neither.
        const int startRecord = ds.RecNo();
        const bool startFirst = first;
        keepTogether(
            header.band->KeepTogether,
            [&] {
                // Read while the cursor stands on the first record of the group; groupChanged
                // compares the following records with it.
                values[level] = conditionValue(header);
                // Cleared before the first record is counted, so the footer sums this group alone.
                resetOwnedBy(footer);
                if (header.band->StartNewPage && !first && !m_pageFresh)
                    newPage();
                printChain(header, true, int(level));
                // The first record belongs to the group by definition, so the test comes after it.
                do
                    runGroup(block, ds, level + 1, values, first);
                while (!ds.Eof() && !groupChanged(block, level, values));
                if (!footer)
                    return;
                // The footer sees the group's last record.
                if (ds.Eof())
                    printClosing(*footer);
                else {
                    // The change was noticed on the first record of the next group. One step back
                    // lets the footer read its own group's fields, and one step forward continues
                    // where the loop stopped.
                    ds.Prior();
                    printClosing(*footer);
                    ds.Next();
                }
            },
            [&] {
                // Puts back the record and the flag from the start of the group before it is
                // printed on the new page.
                ds.SetRecNo(startRecord);
                first = startFirst;
            });
    }

    // Joins literal text and values: "Seite [PAGE]" on the second page gives "Seite 2". The
    // display format applies to the values, not to the text between them.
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
                // The brackets are put back so that the message shows the expression as it stands
                // in the memo.
                objectError(o.Name, QLatin1Char('[') + part.Expression->Text() + QLatin1Char(']'),
                            e.Message());
            }
        }
        return text;
    }

    // The data field comes before the expression. An object with neither gives a null value.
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

    // Evaluates the objects of a band at the current record. Positions are still relative to the
    // band; height returns the room needed, which is at least the designed height.
    std::vector<TPageItem> buildItems(const CompiledBand& cb, double& height)
    {
        std::vector<TPageItem> items;
        items.reserve(cb.objects.size());
        height = cb.band->Height;
        for (const CompiledObject& co : cb.objects) {
            const TReportObject& o = *co.object;
            // Objects that do not print are left out and do not add to the height.
            if (!o.Visible || !expressionTrue(co.printCondition, o.Name))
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
                    // An error from an expression already names the object and passes unchanged.
                    // One from reading the data field does not, and gets the name here.
                    if (e.Message().startsWith(QStringLiteral("Fehler im Objekt")))
                        throw;
                    objectError(o.Name, o.DataSet + QStringLiteral(".") + o.DataField, e.Message());
                }
                it.Font = o.Font;
                it.Align = o.HAlign | o.VAlign;
                it.WordWrap = o.WordWrap;
                it.Frame = o.Frame;
                it.Fill = o.Fill;
                // Stretching only enlarges. A memo at 5 with a height of 20 that needs 50 ends at
                // 55 and pushes a band of 30 to 55.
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
                // A field or an expression replaces the fixed picture even when it yields none.
                it.Image =
                    (!o.DataField.isEmpty() || co.expression) ? imageFromValue(objectValue(co)) : o.Picture;
                break;
            case TReportObjectType::CheckBox:
                it.Type = TPageItemType::CheckBox;
                it.Checked = (!o.DataField.isEmpty() || co.expression) ? ReportValueToBool(objectValue(co))
                                                                       : o.Checked;
                break;
            case TReportObjectType::QRCode: {
                it.Type = TPageItemType::Image;
                const QString text = ReportValueToText(objectValue(co));
                // Without text the image stays null, and nothing is painted in its place.
                if (!text.isEmpty())
                    it.Image = QRCodeImage(text.toUtf8());
                break;
            }
            }
            height = qMax(height, it.Rect.bottom());
            items.push_back(std::move(it));
        }
        return items;
    }

    // The one place where items reach a page. They are built first, because stretched texts decide
    // the height and so whether the band still fits.
    void printBand(const CompiledBand& cb, bool checkFit = true, int outlineLevel = -1)
    {
        double height = 0;
        std::vector<TPageItem> items = buildItems(cb, height);
        // The small tolerance keeps rounding errors in added heights from pushing a band that fits
        // exactly onto the next page.
        if (checkFit && !m_pageFresh && m_y + height > m_bottom + 0.001) {
            newPage();
            // Built again because the page number and page totals may have changed with the new
            // page.
            items = buildItems(cb, height);
        }
        if (outlineLevel >= 0) {
            // A group is named by what its header prints, else by the value that makes the group.
            QStringList texts;
            for (const TPageItem& it : items)
                if (it.Type == TPageItemType::Text && !it.Text.trimmed().isEmpty())
                    texts << it.Text.simplified();
            const QString text = texts.isEmpty() ? ReportValueToText(conditionValue(cb)).simplified()
                                                 : texts.join(QLatin1Char(' '));
            // Added after a possible page break, so the entry lands on the page where the header
            // really prints.
            if (!text.isEmpty())
                m_current->Outline.push_back({text, outlineLevel, m_y});
        }
        const double left = m_page->page->LeftMargin * ReportUnitsPerMm;
        for (TPageItem& it : items) {
            // From the band's own coordinates to those of the page.
            it.Rect.translate(left, m_y);
            m_current->Items.push_back(std::move(it));
        }
        m_y += height;
        // Page headers and footers pass checkFit as false and leave the page fresh.
        if (checkFit)
            m_pageFresh = false;
    }
};

// Walks a report's data sets without the controls following, and puts every cursor back.
class TDataSetGuard
{
public:
    // Remembers the position of each open data set and stops its controls from following. Sets
    // that are closed now are not touched, even if the report opens them.
    explicit TDataSetGuard(const QList<TReportDataSet*>& sets)
    {
        for (TReportDataSet* rds : sets) {
            TDataSet* ds = rds ? rds->DataSet : nullptr;
            if (!ds || !ds->Active())
                continue;
            bool seen = false;
            // One data set may be registered under two names. Handling it once keeps the calls to
            // disable and enable its controls in balance.
            for (const auto& e : m_entries)
                seen |= e.first == ds;
            if (seen)
                continue;
            m_entries.emplace_back(ds, ds->GetBookmark());
            ds->DisableControls();
        }
    }
    // Runs as well when preparing ends with an exception. The cursor goes back before the controls
    // are enabled, so they do not show the record the report ended on.
    ~TDataSetGuard()
    {
        for (auto& [ds, bm] : m_entries) {
            try {
                if (ds->Active() && bm && ds->BookmarkValid(bm))
                    ds->GotoBookmark(bm);
            } catch (...) {
            }
            // Outside the try block, so that the controls are enabled even after such a failure.
            ds->EnableControls();
        }
    }
    TDataSetGuard(const TDataSetGuard&) = delete;
    TDataSetGuard& operator=(const TDataSetGuard&) = delete;

private:
    std::vector<std::pair<TDataSet*, TBookmark>> m_entries;
};

} // namespace

// The object name is the name that templates use; FindDataSet compares against it.
TReportDataSet::TReportDataSet(QObject* owner, const QString& name, TDataSet* dataSet)
    : QObject(owner), DataSet(dataSet)
{
    setObjectName(name);
}

TReportDataSet::~TReportDataSet() = default;

TReport::TReport(QObject* owner) : QObject(owner) {}

TReport::~TReport() = default;

// The template is replaced only after parsing has succeeded, so a faulty file leaves the old one
// in place.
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
    // Null pointers and sets already in the list are ignored.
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

// Without regard to case, and the first match wins. An entry can be null and is passed over.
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

// Replaces the value under a name that differs only in case, so a variable exists once and keeps
// its first spelling.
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
    // Values set in the program come before those of the template, which thus act as defaults.
    for (const auto& v : m_template.Variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return v.Value;
    return QVariant();
}

// Tells a variable that holds a null value from one that does not exist; Variable returns an
// invalid value for both.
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

// Declaring a name again replaces its entry. The name is taken from the declaration and must not
// be empty.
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

// Works on a local result and takes it over at the end, so after an error the pages prepared
// before are still there. The guard is declared first and therefore puts the cursors back last.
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
    // A handler replaces the built-in preview; setting an empty one brings it back.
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

// Prepares the report anew on each call, before a handler or the dialog is asked. False from the
// built-in way means that the dialog was cancelled.
bool TReport::Print(bool showDialog, QWidget* parent)
{
    PrepareReport();
    if (printHandler())
        return printHandler()(*this, showDialog);
    QPrinter printer(QPrinter::HighResolution);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // The upper limit is at least 1, so the dialog gets a valid range for a report without
        // pages.
        dialog.setMinMax(1, qMax(1, m_prepared.PageCount()));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PrintPreparedReport(m_prepared, printer);
    return true;
}

void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, const QPageLayout* layout)
{
    // Zero for both means all pages, as RenderPreparedReport reads them.
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    // A PDF with a file name takes the export path, which writes it as a private file in one step;
    // other output is painted directly on the printer.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        ExportPreparedReportToPdf(report, printer.outputFileName(), layout, from, to);
    else
        RenderPreparedReport(printer, report, from, to, layout);
}

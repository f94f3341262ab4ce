/*
 * Edits a report template and records each change as one undo step. The changing methods check
 * their arguments against the current template, then hand Edit a function that does the work. Edit
 * copies the template first, restores that copy if the function throws, and otherwise pushes a
 * command holding it and emits Changed. Undo and redo swap whole templates, so pages, bands and
 * objects are found again by name or index in each call, and pointers to them must not be kept
 * across steps.
 */
#include "core/reports/designer/reportdesigndocument.h"

#include "core/reports/designer/designgeometry.h"
#include "core/reports/designer/designproperties.h"
#include "platform/report/reportexpr.h"

#include <QUndoCommand>

#include <cmath>
#include <set>

namespace {

// Pairs a type with the caption shown for it. Captions are UTF-8 bytes because of the umlauts, so
// they must be read with QString::fromUtf8.
struct BandKind
{
    TReportBandType type;
    const char* caption;
};
// Searched linearly by BandTypeCaption. A type without an entry still works there, but shows its
// ReportBandTypeName instead of a caption.
const BandKind kBandKinds[] = {
    {TReportBandType::ReportTitle, "Reporttitel"}, {TReportBandType::PageHeader, "Seitenkopf"},
    {TReportBandType::GroupHeader, "Gruppenkopf"}, {TReportBandType::MasterData, "Stammdaten"},
    {TReportBandType::DetailData, "Detaildaten"},  {TReportBandType::GroupFooter, "Gruppenfuß"},
    {TReportBandType::Child, "Unterband"},         {TReportBandType::Summary, "Zusammenfassung"},
    {TReportBandType::PageFooter, "Seitenfuß"},
};

struct ObjectKind
{
    TReportObjectType type;
    const char* caption;
};
const ObjectKind kObjectKinds[] = {
    {TReportObjectType::Memo, "Text"},          {TReportObjectType::Picture, "Bild"},
    {TReportObjectType::QRCode, "QR-Code"},     {TReportObjectType::Line, "Linie"},
    {TReportObjectType::Rectangle, "Rechteck"}, {TReportObjectType::CheckBox, "Kontrollkästchen"},
};

// Bands that belong to the data band before them: its details, child bands and group footers.
bool isDataChild(TReportBandType t)
{
    // MasterData is deliberately not among them: the scans in BandInsertIndex stop at the next
    // data band because this returns false for it.
    return t == TReportBandType::DetailData || t == TReportBandType::Child ||
           t == TReportBandType::GroupFooter;
}

// The page and the index of a band on it.
std::pair<TReportPage*, int> locateBand(const TReportTemplate& t, const QString& name)
{
    // Searches the pages in order, ignoring case, and gives the first match. An unknown or empty
    // name that matches no band yields a null page and -1, so callers test the page before using
    // the index.
    for (const auto& page : t.Pages)
        for (size_t i = 0; i < page->Bands.size(); ++i)
            if (page->Bands[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
                return {page.get(), int(i)};
    return {nullptr, -1};
}

// Used where a missing band must end the operation. Thrown inside an Edit, the exception also
// rolls back what that edit had already changed.
TReportBand& bandOrThrow(const TReportTemplate& t, const QString& name)
{
    TReportBand* band = t.FindBand(name);
    if (!band)
        throw EReportError(QStringLiteral("Das Band \"%1\" gibt es nicht.").arg(name));
    return *band;
}

// Takes an object out of its band.
std::unique_ptr<TReportObject> takeObject(const TReportTemplate& t, const QString& name)
{
    for (const auto& page : t.Pages)
        for (const auto& band : page->Bands)
            for (auto it = band->Objects.begin(); it != band->Objects.end(); ++it)
                if ((*it)->Name.compare(name, Qt::CaseInsensitive) == 0) {
                    // Ownership moves out before the erase, which would otherwise destroy the
                    // object. The erase invalidates the iterator, so the function returns at once.
                    std::unique_ptr<TReportObject> o = std::move(*it);
                    band->Objects.erase(it);
                    return o;
                }
    // Null for an unknown name. RemoveObjects relies on this when a name is listed twice: the
    // second call finds nothing and does no harm.
    return nullptr;
}

} // namespace

// One step: the template as it was on the other side of the step. Undo and redo swap it with
// the document's template.
class TTemplateCommand : public QUndoCommand
{
public:
    TTemplateCommand(TReportDesignDocument* document, const QString& text, const TReportTemplate& other,
                     const QString& mergeTag)
        : QUndoCommand(text), m_document(document), m_other(other), m_mergeTag(mergeTag)
    {
    }

    void undo() override { swap(); }
    // QUndoStack::push calls redo at once, but Edit has already changed the template. Swapping on
    // that first call would bring the old state back, so it only sets the flag; later calls swap.
    void redo() override
    {
        // The change is already made when the step is pushed.
        if (m_pushed)
            swap();
        m_pushed = true;
    }
    // QUndoStack offers two commands for merging only when their ids are equal and not -1.
    // Untagged steps therefore stay separate, and the cast in mergeWith only meets commands of
    // this class.
    int id() const override { return m_mergeTag.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // This step keeps its earlier template; the newer step adds nothing to undo.
        return static_cast<const TTemplateCommand*>(other)->m_mergeTag == m_mergeTag;
    }

private:
    // The same exchange serves both directions: after an undo m_other holds the newer template,
    // and the next redo puts it back. Changed is emitted here because undo and redo do not pass
    // through Edit.
    void swap()
    {
        std::swap(m_document->m_template, m_other);
        emit m_document->Changed();
    }

    TReportDesignDocument* m_document;
    TReportTemplate m_other;
    QString m_mergeTag;
    bool m_pushed = false;
};

QString BandTypeCaption(TReportBandType type)
{
    for (const auto& k : kBandKinds)
        if (k.type == type)
            return QString::fromUtf8(k.caption);
    return ReportBandTypeName(type);
}

QString ObjectTypeCaption(TReportObjectType type)
{
    for (const auto& k : kObjectKinds)
        if (k.type == type)
            return QString::fromUtf8(k.caption);
    return ReportObjectTypeName(type);
}

// Finds where a new band goes so that the page keeps its order. Take title, page header, group
// header, master, detail, group footer, page footer at 0 to 6, with an empty `near`: a page header
// goes to 2, a group header to 3, a detail to 5, and a group footer, a second master or a summary
// to 6. The result is an index to insert before and may equal the band count.
int BandInsertIndex(const TReportPage& page, TReportBandType type, const QString& near)
{
    const int n = int(page.Bands.size());
    auto typeAt = [&](int i) { return page.Bands[size_t(i)]->Type; };
    int nearIndex = -1;
    for (int i = 0; i < n; ++i)
        if (!near.isEmpty() && page.Bands[size_t(i)]->Name.compare(near, Qt::CaseInsensitive) == 0)
            nearIndex = i;
    // The data band the new band belongs to: `near` itself, the one its group or footer
    // belongs to, else the page's last one.
    int master = -1;
    // A group header looks forward for its data band, since it stands before it; details, child
    // bands and group footers look back. For other types, or when the search finds nothing, master
    // stays -1 and the fallback below decides.
    if (nearIndex >= 0) {
        if (typeAt(nearIndex) == TReportBandType::MasterData)
            master = nearIndex;
        else if (typeAt(nearIndex) == TReportBandType::GroupHeader) {
            for (int i = nearIndex + 1; i < n && master < 0; ++i)
                if (typeAt(i) == TReportBandType::MasterData)
                    master = i;
        } else if (isDataChild(typeAt(nearIndex))) {
            for (int i = nearIndex - 1; i >= 0 && master < 0; --i)
                if (typeAt(i) == TReportBandType::MasterData)
                    master = i;
        }
    }
    // No break: the loop runs on so that the last data band wins, which puts new bands at the end
    // of the page's data.
    if (master < 0)
        for (int i = 0; i < n; ++i)
            if (typeAt(i) == TReportBandType::MasterData)
                master = i;
    // The index after the data band and all that belongs to it. With a master at 3, a detail at 4
    // and a group footer at 5 this is 6, so a new master does not cut the block apart.
    auto blockEnd = [&](int m) {
        int j = m + 1;
        while (j < n && isDataChild(typeAt(j)))
            ++j;
        return j;
    };
    // Like blockEnd, but stops at the first group footer, so that a new detail band lands before
    // the footers. In the same example this is 5.
    auto detailsEnd = [&](int m) {
        int j = m + 1;
        while (j < n && (typeAt(j) == TReportBandType::DetailData || typeAt(j) == TReportBandType::Child))
            ++j;
        return j;
    };
    // The place before the closing summaries and page footers, used when the page has no data band
    // to go by. On a page without bands it is 0.
    int tail = n;
    while (tail > 0 &&
           (typeAt(tail - 1) == TReportBandType::Summary || typeAt(tail - 1) == TReportBandType::PageFooter))
        --tail;
    switch (type) {
    case TReportBandType::ReportTitle: {
        int i = 0;
        while (i < n && typeAt(i) == TReportBandType::ReportTitle)
            ++i;
        return i;
    }
    case TReportBandType::PageHeader: {
        int i = 0;
        while (i < n &&
               (typeAt(i) == TReportBandType::ReportTitle || typeAt(i) == TReportBandType::PageHeader))
            ++i;
        return i;
    }
    case TReportBandType::PageFooter:
        return n;
    case TReportBandType::Summary: {
        int i = n;
        while (i > 0 && typeAt(i - 1) == TReportBandType::PageFooter)
            --i;
        return i;
    }
    // Directly before its data band, and so after group headers that already stand there.
    case TReportBandType::GroupHeader:
        return master >= 0 ? master : tail;
    // Both go behind the whole block: a new data band starts its own block there, and a group
    // footer follows the footers already present.
    case TReportBandType::MasterData:
    case TReportBandType::GroupFooter:
        return master >= 0 ? blockEnd(master) : tail;
    case TReportBandType::DetailData:
        return master >= 0 ? detailsEnd(master) : tail;
    case TReportBandType::Child:
        // Beside its parent; where it stands does not change when it prints.
        return nearIndex >= 0 ? nearIndex + 1 : tail;
    }
    return tail;
}

TReportDesignDocument::TReportDesignDocument(TReportTemplate& reportTemplate, QObject* parent)
    : QObject(parent), m_template(reportTemplate)
{
}

TReportDesignDocument::~TReportDesignDocument() = default;

// The path that changes to the template take. `change` works on the live template and may throw at
// any point; the caller then sees the old content and no new undo step. A step is pushed even if
// `change` altered nothing, so callers that can tell beforehand return early. Consecutive steps
// with the same non-empty mergeTag become one.
void TReportDesignDocument::Edit(const QString& text, const std::function<void(TReportTemplate&)>& change,
                                 const QString& mergeTag)
{
    // Must be taken before the change runs: it serves both as the rollback copy and as the state
    // that undo returns to.
    const TReportTemplate before = m_template;
    try {
        change(m_template);
    } catch (...) {
        m_template = before;
        throw;
    }
    // The stack takes ownership of the command and may delete it right here, when it merges it
    // into the step before. The command must not be touched after the push.
    m_undo.push(new TTemplateCommand(this, text, before, mergeTag));
    emit Changed();
}

void TReportDesignDocument::Replace(const QString& text, const TReportTemplate& replacement)
{
    Edit(text, [&](TReportTemplate& t) { t = replacement; });
}

int TReportDesignDocument::AddPage()
{
    int index = 0;
    Edit(QStringLiteral("Seite hinzufügen"), [&](TReportTemplate& t) {
        QString name;
        // Starts at the page count plus one, so a report with two pages tries Page3 first. If that
        // name is in use, as after an earlier page was removed, it counts on to Page4.
        for (int n = int(t.Pages.size()) + 1;; ++n) {
            name = QStringLiteral("Page%1").arg(n);
            if (!t.FindPage(name))
                break;
        }
        t.AddPage(name);
        index = int(t.Pages.size()) - 1;
    });
    return index;
}

void TReportDesignDocument::RemovePage(int index)
{
    // An index out of range is ignored, while removing the only page is an error the user gets to
    // see. Both are settled before Edit, so neither leaves an undo step.
    if (index < 0 || index >= int(m_template.Pages.size()))
        return;
    if (m_template.Pages.size() == 1)
        throw Exception(QStringLiteral("Die letzte Seite eines Reports kann nicht gelöscht werden."));
    Edit(QStringLiteral("Seite löschen"),
         [&](TReportTemplate& t) { t.Pages.erase(t.Pages.begin() + index); });
}

// Returns the new band's name, or an empty string when there is no such page. `near` is the band
// to insert by; for a child band it is the parent and must be on this page. For other types a
// `near` from another page has no effect, because BandInsertIndex looks only at the page it is
// given.
QString TReportDesignDocument::AddBand(int page, TReportBandType type, const QString& near)
{
    if (page < 0 || page >= int(m_template.Pages.size()))
        return QString();
    const TReportPage& onPage = *m_template.Pages[size_t(page)];
    const auto [nearPage, nearIndex] = locateBand(m_template, near);
    if (type == TReportBandType::Child) {
        // This also catches an empty or unknown `near`, for which locateBand gives a null page.
        // Only after this check is nearIndex valid for the access below.
        if (nearPage != &onPage)
            throw Exception(QStringLiteral("Bitte zuerst das Band wählen, zu dem das Unterband gehört."));
        const TReportBand& parent = *onPage.Bands[size_t(nearIndex)];
        // A parent has one child band, linked by name. A Child name that no longer leads to a band
        // does not count and is overwritten below.
        if (!parent.Child.isEmpty() && m_template.FindBand(parent.Child))
            throw Exception(QStringLiteral("Das Band \"%1\" hat schon das Unterband \"%2\".")
                                .arg(parent.Name, parent.Child));
    }
    if (type == TReportBandType::DetailData) {
        bool hasMaster = false;
        for (const auto& b : onPage.Bands)
            hasMaster |= b->Type == TReportBandType::MasterData;
        if (!hasMaster)
            throw Exception(
                QStringLiteral("Detaildaten gehören zu Stammdaten: bitte zuerst Stammdaten einfügen."));
    }
    const QString name = UniqueBandName(ReportBandTypeName(type));
    Edit(QStringLiteral("Band einfügen"), [&](TReportTemplate& t) {
        TReportPage& p = *t.Pages[size_t(page)];
        const int at = BandInsertIndex(p, type, near);
        auto band = std::make_unique<TReportBand>();
        band->Type = type;
        band->Name = name;
        const bool data = type == TReportBandType::MasterData || type == TReportBandType::DetailData;
        // Starting heights: 15 mm for a report title, 6 mm for data and detail bands, 8 mm for the
        // rest, converted to report units.
        band->Height = (type == TReportBandType::ReportTitle ? 15 : data ? 6 : 8) * ReportUnitsPerMm;
        // A child band belongs to its parent through this name, not through its position, so
        // without the link it would be a child of nothing.
        if (type == TReportBandType::Child)
            t.FindBand(near)->Child = name;
        p.Bands.insert(p.Bands.begin() + at, std::move(band));
    });
    return name;
}

// With A having child B and B having child C, removing B links A to C, while removing A removes B
// and C too. An unknown name does nothing and leaves no undo step.
void TReportDesignDocument::RemoveBand(const QString& name)
{
    if (!locateBand(m_template, name).first)
        return;
    Edit(QStringLiteral("Band löschen"), [&](TReportTemplate& t) {
        TReportBand* band = t.FindBand(name);
        // A removed child's own child takes its place; a removed band's children go with it.
        if (TReportBand* parent = t.ParentOf(band))
            parent->Child = band->Child;
        else
            for (QString child = band->Child; !child.isEmpty();) {
                // Follows the chain of names and stops at a missing band or one that is not a
                // child band, so a wrong link cannot delete a data band.
                const auto [page, index] = locateBand(t, child);
                if (!page || page->Bands[size_t(index)]->Type != TReportBandType::Child)
                    break;
                // The next name has to be read before the erase destroys the band that holds it.
                child = page->Bands[size_t(index)]->Child;
                page->Bands.erase(page->Bands.begin() + index);
            }
        // Looked up only now, because erasing child bands may have shifted the indexes.
        auto [page, index] = locateBand(t, name);
        page->Bands.erase(page->Bands.begin() + index);
    });
}

// The rectangle is relative to the band. `init` runs after it is applied, so it can override
// position and size, and as part of the same step: if it throws, the new object disappears again.
// An unknown band raises EReportError.
QString TReportDesignDocument::AddObject(const QString& band, TReportObjectType type, const QRectF& rect,
                                         const std::function<void(TReportObject&)>& init)
{
    const QString name = UniqueObjectName(ReportObjectTypeName(type));
    Edit(ObjectTypeCaption(type) + QStringLiteral(" einfügen"), [&](TReportTemplate& t) {
        TReportObject& o = bandOrThrow(t, band).AddObject(type, name);
        o.Left = rect.left();
        o.Top = rect.top();
        o.Width = rect.width();
        o.Height = rect.height();
        if (init)
            init(o);
    });
    return name;
}

void TReportDesignDocument::RemoveObjects(const QStringList& names)
{
    // Names without an object are dropped first, so that a call with nothing to delete adds no
    // empty step to the undo list.
    QStringList present;
    for (const QString& n : names)
        if (m_template.FindObject(n))
            present << n;
    if (present.isEmpty())
        return;
    Edit(QStringLiteral("Löschen"), [&](TReportTemplate& t) {
        for (const QString& n : present)
            takeObject(t, n);
    });
}

// Moves and resizes objects in one step, also from one band to another. Entries naming an unknown
// object or band are skipped, as are those that change nothing; if none is left, no step is made.
void TReportDesignDocument::Place(const std::vector<TObjectPlacement>& placements, const QString& text,
                                  const QString& mergeTag)
{
    std::vector<TObjectPlacement> changes;
    for (const TObjectPlacement& p : placements) {
        const TReportObject* o = m_template.FindObject(p.Name);
        const TReportBand* band = o ? m_template.BandOf(o) : nullptr;
        if (!o || !m_template.FindBand(p.Band))
            continue;
        // QRectF compares with a small tolerance, so mere rounding differences do not count as a
        // move.
        if (band->Name.compare(p.Band, Qt::CaseInsensitive) != 0 ||
            QRectF(o->Left, o->Top, o->Width, o->Height) != p.Rect)
            changes.push_back(p);
    }
    if (changes.empty())
        return;
    Edit(
        text,
        [&](TReportTemplate& t) {
            for (const TObjectPlacement& p : changes) {
                TReportObject* o = t.FindObject(p.Name);
                TReportBand* target = t.FindBand(p.Band);
                if (t.BandOf(o) != target) {
                    // The object itself stays at its address while ownership passes through
                    // `moved`, so `o` remains valid after the push. Appending puts it last in the
                    // target band, on top of the objects already there.
                    std::unique_ptr<TReportObject> moved = takeObject(t, p.Name);
                    o = moved.get();
                    target->Objects.push_back(std::move(moved));
                }
                o->Left = p.Rect.left();
                o->Top = p.Rect.top();
                o->Width = p.Rect.width();
                o->Height = p.Rect.height();
            }
        },
        mergeTag);
}

void TReportDesignDocument::Align(const QStringList& names, TAlignMode mode)
{
    // The two lists run in parallel: entry i of both describes the same object. Unknown names are
    // left out of both, which keeps the aligned rectangles matched to their objects.
    std::vector<QRectF> rects;
    std::vector<TObjectPlacement> placements;
    for (const QString& n : names)
        if (const TReportObject* o = m_template.FindObject(n)) {
            rects.emplace_back(o->Left, o->Top, o->Width, o->Height);
            placements.push_back({o->Name, m_template.BandOf(o)->Name, QRectF()});
        }
    // Counts the objects found, not the names given: two names of which one is unknown do nothing.
    if (rects.size() < 2)
        return;
    const std::vector<QRectF> aligned = AlignRects(rects, mode, 0);
    for (size_t i = 0; i < placements.size(); ++i)
        placements[i].Rect = aligned[i];
    const bool sizing =
        mode == TAlignMode::SameWidth || mode == TAlignMode::SameHeight || mode == TAlignMode::SameSize;
    Place(placements, sizing ? QStringLiteral("Größe angleichen") : QStringLiteral("Ausrichten"));
}

namespace {

// Surrounding blanks do not count: a name made of blanks is empty, and callers look up the trimmed
// text to work out `taken`.
void checkName(const QString& name, bool taken)
{
    if (name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Der Name darf nicht leer sein."));
    if (taken)
        throw Exception(QStringLiteral("Der Name \"%1\" ist bereits vergeben.").arg(name.trimmed()));
}

} // namespace

// Sets one property on several objects as a single undo step; names that are not found are passed
// over. A name can only be given to one object.
void TReportDesignDocument::SetObjectProperty(const QStringList& names, const QString& key,
                                              const QVariant& value)
{
    if (names.isEmpty())
        return;
    if (key == QStringLiteral("Name")) {
        if (names.size() > 1)
            throw Exception(QStringLiteral("Mehrere Objekte können nicht denselben Namen haben."));
        const TReportObject* other = m_template.FindObject(value.toString().trimmed());
        // Finding the object itself under the new name is no conflict, so entering its present
        // name again is accepted.
        checkName(value.toString(), other && other != m_template.FindObject(names[0]));
    }
    Edit(QStringLiteral("Eigenschaft ändern"), [&](TReportTemplate& t) {
        for (const QString& n : names)
            if (TReportObject* o = t.FindObject(n))
                SetObjectPropertyValue(*o, key, value);
    });
}

void TReportDesignDocument::SetBandProperty(const QString& band, const QString& key, const QVariant& value)
{
    if (key == QStringLiteral("Name")) {
        const TReportBand* other = m_template.FindBand(value.toString().trimmed());
        checkName(value.toString(), other && other != m_template.FindBand(band));
    }
    Edit(QStringLiteral("Eigenschaft ändern"), [&](TReportTemplate& t) {
        TReportBand& b = bandOrThrow(t, band);
        // The parent has to be found before the value is set: the link is the band's name, and
        // after a rename it would no longer lead here. Renaming Child1 to Notes thus also turns
        // the parent's Child into Notes. For other properties the same name is written back.
        TReportBand* parent = t.ParentOf(&b);
        SetBandPropertyValue(b, key, value);
        if (parent)
            parent->Child = b.Name;
    });
}

void TReportDesignDocument::SetPageProperty(int page, const QString& key, const QVariant& value)
{
    if (page < 0 || page >= int(m_template.Pages.size()))
        return;
    if (key == QStringLiteral("Name")) {
        const TReportPage* other = m_template.FindPage(value.toString().trimmed());
        checkName(value.toString(), other && other != m_template.Pages[size_t(page)].get());
    }
    Edit(QStringLiteral("Eigenschaft ändern"), [&](TReportTemplate& t) {
        TReportPage& p = *t.Pages[size_t(page)];
        SetPagePropertyValue(p, key, value);
        // PaperWidth and PaperHeight describe the upright sheet, so Landscape exchanges them. For
        // 210 by 297 printed across, the width is 297, and side margins of 150 and 150 are refused
        // because 300 is not less than 297.
        const double width = p.Landscape ? p.PaperHeight : p.PaperWidth;
        const double height = p.Landscape ? p.PaperWidth : p.PaperHeight;
        // Checked after the value is set, since paper size, orientation and margins can each cause
        // the conflict. Throwing inside the edit restores the former page.
        if (p.LeftMargin + p.RightMargin >= width || p.TopMargin + p.BottomMargin >= height)
            throw Exception(QStringLiteral("Die Ränder lassen auf dem Papier keinen Platz."));
    });
}

// Returns the objects as the XML of a small template with one page and one band, which Paste reads
// back. Objects from several bands end up together in that band, each keeping the position it had
// in its own.
QString TReportDesignDocument::CopyObjects(const QStringList& names) const
{
    // Lower-cased on both sides, so that names match regardless of case, as in locateBand.
    std::set<QString> wanted;
    for (const QString& n : names)
        wanted.insert(n.toLower());
    TReportTemplate clip;
    TReportBand& band = clip.AddPage(QStringLiteral("Clipboard"))
                            .AddBand(TReportBandType::MasterData, QStringLiteral("Clipboard"));
    // In the template's order, so that what lay on top stays on top.
    for (const auto& page : m_template.Pages)
        for (const auto& b : page->Bands)
            for (const auto& o : b->Objects)
                if (wanted.count(o->Name.toLower()))
                    band.Objects.push_back(std::make_unique<TReportObject>(*o));
    return clip.ToXml();
}

// Inserts the copied objects into `band` and returns the names they got. The text is read, and an
// empty clipboard or a missing band refused, before the edit starts, so these failures leave no
// undo step.
QStringList TReportDesignDocument::Paste(const QString& band, const QString& clipboardText, double offset)
{
    const TReportTemplate clip = TReportTemplate::FromXml(clipboardText);
    std::vector<TReportObject> copies;
    for (const auto& page : clip.Pages)
        for (const auto& b : page->Bands)
            for (const auto& o : b->Objects)
                copies.push_back(*o);
    if (copies.empty())
        throw EReportError(QStringLiteral("Die Zwischenablage enthält keine Reportobjekte."));
    const TReportBand& target = bandOrThrow(m_template, band);
    // Copies that would cover their originals exactly are shifted until they do not.
    for (int round = 0; round < 100; ++round) {
        // With an offset of 10 and an original at 50, the first paste lands at 60. A second one
        // meets the original at 50 and the first copy at 60, and ends at 70. One coinciding pair
        // is enough to shift again.
        bool covers = false;
        for (const TReportObject& c : copies)
            for (const auto& o : target.Objects)
                // The clipboard's text keeps ten digits.
                covers |= std::abs(o->Left - c.Left) < 0.01 && std::abs(o->Top - c.Top) < 0.01 &&
                          std::abs(o->Width - c.Width) < 0.01 && std::abs(o->Height - c.Height) < 0.01;
        // Without a positive offset the copies would not move away in the intended direction, so
        // they stay where they are. The limit of 100 rounds ends the search in a crowded band.
        if (!covers || offset <= 0)
            break;
        // The copies move together, which preserves their arrangement.
        for (TReportObject& c : copies) {
            c.Left += offset;
            c.Top += offset;
        }
    }
    QStringList names;
    Edit(QStringLiteral("Einfügen"), [&](TReportTemplate& t) {
        TReportBand& into = bandOrThrow(t, band);
        for (TReportObject& c : copies) {
            // The edit runs on this document's template, so the names it holds are taken.
            if (c.Name.isEmpty() || t.FindObject(c.Name))
                c.Name = UniqueObjectName(ReportObjectTypeName(c.Type));
            // Inserted before the next copy is named, so that its name counts as taken: with Memo1
            // and Memo2 present, pasting both gives Memo3 and Memo4.
            into.Objects.push_back(std::make_unique<TReportObject>(c));
            names << c.Name;
        }
    });
    return names;
}

// Gives the lowest free number: with Memo1 and Memo3 present, Memo2. The name is not reserved, so
// a second call before the object is added returns the same one.
QString TReportDesignDocument::UniqueObjectName(const QString& base) const
{
    for (int n = 1;; ++n)
        if (!m_template.FindObject(base + QString::number(n)))
            return base + QString::number(n);
}

// Checks against bands only, not against the names of objects or pages.
QString TReportDesignDocument::UniqueBandName(const QString& base) const
{
    for (int n = 1;; ++n)
        if (!m_template.FindBand(base + QString::number(n)))
            return base + QString::number(n);
}

/*
 * Shows one page of a report template as a graphics scene and turns mouse, keyboard, clipboard and
 * drop input into edits of the document. Items hold copies of names and geometry; a drag changes
 * just the items until the mouse is released, when commitDrag compares them with the template's
 * values and hands the differences to the document. The document's Changed signal then rebuilds
 * the scene, so item pointers do not outlive an edit, while selection and current band are carried
 * over by name. Coordinates inside a band are report units from its top left corner. The rulers
 * follow the view through its ViewChanged signal.
 */
#include "core/reports/designer/reportdesignview.h"

#include "core/reports/designer/designgeometry.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "platform/dialogs.h"
#include "platform/qrcode.h"
#include "platform/report/pagemodel.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

#include <cmath>

// ReportDataMime writes this format and the drag and drop handlers of the view test for it, so
// both sides must use the same constant.
const char* const kReportDataMimeType = "application/x-qvreport-data";

namespace {

// CopySelection writes this format and Paste does nothing without it, so ordinary text on the
// clipboard is not taken for objects.
const char* const kObjectsMimeType = "application/x-qvreport-objects";
// Room left of the paper for the band names, in report units.
constexpr double kGutter = 190;
// A band of height 0 is still shown this high, so that it can be clicked.
constexpr double kMinBandShown = 6;
// Size of the grab handles on screen, in pixels.
constexpr double kHandlePx = 7;
const QString kNoBandYet =
    QStringLiteral("Objekte liegen auf Bändern: bitte zuerst über \"Band einfügen\" ein Band anlegen.");

// Screen pixels per report unit. The items divide pixel sizes by it to keep handles and grab zones
// equally large at any zoom: 7 pixels at scale 2 are 3.5 units. One factor is enough because
// applyTransform scales both axes alike. Without a view it is 1.
double viewScale(const QGraphicsItem* item)
{
    if (!item->scene() || item->scene()->views().isEmpty())
        return 1;
    return item->scene()->views().first()->transform().m11();
}

// The cast relies on the scene being shown first by a TReportDesignView, which holds because the
// view creates its scene itself. The result is null while an item is in no scene, as during its
// construction without a parent in one.
TReportDesignView* designView(const QGraphicsItem* item)
{
    if (!item->scene() || item->scene()->views().isEmpty())
        return nullptr;
    return static_cast<TReportDesignView*>(item->scene()->views().first());
}

// What a picture or QR code without a fixed look shows while designing: its field or expression.
QString placeholderText(const TReportObject& o)
{
    if (!o.DataField.isEmpty())
        return QStringLiteral("%1.\"%2\"").arg(o.DataSet, o.DataField);
    return o.Expression;
}

// The object as the page shows it while designing: a bound text shows its field.
TPageItem designLook(const TReportObject& o)
{
    TPageItem it;
    it.Name = o.Name;
    // The rectangle starts at 0,0 because the item's own position already places the object in its
    // band. The item's paint replaces it with the size shown at the moment.
    it.Rect = QRectF(0, 0, o.Width, o.Height);
    switch (o.Type) {
    case TReportObjectType::Memo:
        it.Type = TPageItemType::Text;
        // A bound text shows its source in place of its own text: data set Kunden with field Name
        // gives [Kunden."Name"].
        it.Text = o.DataField.isEmpty() ? o.Text : QStringLiteral("[%1.\"%2\"]").arg(o.DataSet, o.DataField);
        it.Font = o.Font;
        it.Align = o.HAlign | o.VAlign;
        it.WordWrap = o.WordWrap;
        it.Frame = o.Frame;
        it.Fill = o.Fill;
        break;
    case TReportObjectType::Line:
    case TReportObjectType::Rectangle:
        it.Type = o.Type == TReportObjectType::Line ? TPageItemType::Line : TPageItemType::Rectangle;
        it.LineWidth = o.LineWidth;
        it.Color = o.Color;
        // A line has no area to fill, so it gets an invalid colour whatever Fill holds.
        it.Fill = o.Type == TReportObjectType::Line ? QColor() : o.Fill;
        break;
    case TReportObjectType::Picture:
        it.Type = TPageItemType::Image;
        it.Image = o.Picture;
        it.KeepAspect = o.KeepAspect;
        it.Center = o.Center;
        break;
    case TReportObjectType::CheckBox:
        it.Type = TPageItemType::CheckBox;
        it.Checked = o.Checked;
        break;
    case TReportObjectType::QRCode:
        // A code of what it will hold stands for it.
        it.Type = TPageItemType::Image;
        it.Image = QRCodeImage(placeholderText(o).toUtf8());
        break;
    }
    return it;
}

QString bandLabel(const TReportTemplate& t, const TReportBand& b)
{
    // At most one addition in brackets follows the name: the data set, else the condition, else
    // for a child band its parent. The print condition is independent of these and comes last, as
    // in "... (Kunden) wenn x > 0".
    QString label = BandTypeCaption(b.Type) + QStringLiteral(": ") + b.Name;
    if (!b.DataSet.isEmpty())
        label += QStringLiteral(" (%1)").arg(b.DataSet);
    else if (!b.Condition.isEmpty())
        label += QStringLiteral(" (%1)").arg(b.Condition);
    else if (const TReportBand* parent = b.Type == TReportBandType::Child ? t.ParentOf(&b) : nullptr)
        label += QStringLiteral(" (zu %1)").arg(parent->Name);
    if (!b.PrintCondition.isEmpty())
        label += QStringLiteral(" wenn ") + b.PrintCondition;
    return label;
}

} // namespace

QMimeData* ReportDataMime(const QString& dataSet, const QString& field, const QString& text)
{
    auto* mime = new QMimeData;
    // The three parts are told apart by their position alone, and dropEvent splits at the line
    // breaks again. The data set and field names must therefore contain no line break, and an
    // empty part still keeps its place.
    const QStringList parts{dataSet, field, text};
    mime->setData(QString::fromLatin1(kReportDataMimeType), parts.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

// The paper: white, with its margins dotted.
class TDesignPageItem : public QGraphicsItem
{
public:
    TDesignPageItem(const TReportPage& page, double height)
        : m_width(page.WidthUnits()), m_height(height),
          m_margins(page.LeftMargin * ReportUnitsPerMm, page.TopMargin * ReportUnitsPerMm,
                    page.RightMargin * ReportUnitsPerMm, page.BottomMargin * ReportUnitsPerMm)
    {
    }
    // Four units more than the paper on the right and at the bottom, for the shadow.
    QRectF boundingRect() const override { return QRectF(0, 0, m_width + 4, m_height + 4); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // The shadow is painted first and shifted by 4 units, so that the white paper leaves only
        // its right and lower edge to be seen.
        p->fillRect(QRectF(4, 4, m_width, m_height), QColor(0x60, 0x60, 0x60));
        p->fillRect(QRectF(0, 0, m_width, m_height), Qt::white);
        QPen pen(QColor(0xb0, 0xb0, 0xb0), 0, Qt::DotLine);
        p->setPen(pen);
        p->drawRect(
            QRectF(0, 0, m_width, m_height)
                .adjusted(m_margins.left(), m_margins.top(), -m_margins.right(), -m_margins.bottom()));
    }

private:
    double m_width;
    double m_height;
    QMarginsF m_margins;
};

// A band with its name at the left of the paper. Its origin is the corner where the margin and the
// band's top meet, so positions of its child items are the Left and Top of the objects, and the
// name lies at negative x. It copies what it needs from the template and keeps no pointer to the
// band.
class TDesignBandItem : public QGraphicsItem
{
public:
    TDesignBandItem(QGraphicsItem* parent, const TReportTemplate& t, const TReportBand& band, double width,
                    double leftMargin)
        : QGraphicsItem(parent), Name(band.Name), Label(bandLabel(t, band)), ModelHeight(band.Height),
          ShownHeight(band.Height), Shown(band.Visible), m_width(width), m_leftMargin(leftMargin)
    {
        setAcceptHoverEvents(true);
    }

    QString Name;
    QString Label;
    // The height in the template. It stays as it is during a drag, so that commitDrag can tell a
    // sized band from an untouched one.
    double ModelHeight;
    // The height as dragged so far. It may be 0 although the body is drawn higher.
    double ShownHeight;
    bool Shown;
    bool Current = false;

    // The minimum applies to the display only. A band of height 0 takes up 6 units here, but its
    // ShownHeight remains 0 and nothing is written back to the template.
    double BodyHeight() const { return qMax(ShownHeight, kMinBandShown); }
    QRectF Body() const { return QRectF(0, 0, m_width, BodyHeight()); }
    // The paper begins at -m_leftMargin. The label is 184 units wide and ends 6 units before that
    // edge.
    QRectF LabelRect() const { return QRectF(-m_leftMargin - kGutter, 0, kGutter - 6, BodyHeight()); }
    QRectF boundingRect() const override { return Body().united(LabelRect()).adjusted(0, 0, 0, 2); }

    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        const QRectF body = Body();
        if (Current)
            p->fillRect(body, QColor(0xf0, 0xf6, 0xff));
        TReportDesignView* view = designView(this);
        const double scale = viewScale(this);
        // Dots closer than 5 pixels would run together, so they are left out: a step of 10 units
        // at scale 0.25 is only 2.5 pixels. The test also keeps a step of 0 out of the loops
        // below, which would not end with it.
        if (view && view->GridVisible() && view->GridUnits() * scale >= 5) {
            const double step = view->GridUnits();
            QPen dots(QColor(0xb8, 0xb8, 0xb8), 0);
            p->setPen(dots);
            const QRectF exposed = option->exposedRect.intersected(body);
            QVector<QPointF> points;
            // The first dot is rounded up to a multiple of the step, counted from the band's
            // corner: with a step of 10 and a left edge of 23 it is at 30.
            for (double y = std::ceil(exposed.top() / step) * step; y <= exposed.bottom(); y += step)
                for (double x = std::ceil(exposed.left() / step) * step; x <= exposed.right(); x += step)
                    points.append(QPointF(x, y));
            p->drawPoints(points.constData(), int(points.size()));
        }
        p->setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DashLine));
        p->drawLine(body.bottomLeft(), body.bottomRight());
        // The name beside the paper.
        const QRectF label = LabelRect();
        p->fillRect(label, Current ? QColor(0xcc, 0xdd, 0xf5) : QColor(0xe8, 0xe8, 0xe8));
        p->setPen(QPen(QColor(0x90, 0x90, 0x90), 0));
        p->drawRect(label);
        QFont f = p->font();
        // The pixel size counts in item coordinates, so the label grows and shrinks with the zoom.
        f.setPixelSize(11);
        p->setFont(f);
        // A band that does not print has its name greyed.
        p->setPen(Shown ? Qt::black : Qt::gray);
        const QRectF text = label.adjusted(3, 1, -3, -1);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                    QFontMetricsF(f).elidedText(Label, Qt::ElideRight, text.width()));
    }

protected:
    bool nearBottom(const QPointF& pos) const
    {
        // Only the body's lower edge can be grabbed, not that of the label, which has negative x.
        // The tolerance is 4 pixels on screen, so at scale 2 it is 2 units.
        return pos.x() >= 0 && std::abs(pos.y() - BodyHeight()) <= 4 / viewScale(this);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override
    {
        setCursor(nearBottom(event->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        if (nearBottom(event->pos())) {
            // Accepting the press makes this item the receiver of the moves that follow, even when
            // the pointer leaves the band.
            m_sizing = true;
            event->accept();
            return;
        }
        if (LabelRect().contains(event->pos())) {
            designView(this)->BandLabelPressed(Name);
            event->accept();
            return;
        }
        // The body: the view selects the band and draws a selection frame from here.
        event->ignore();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (!m_sizing)
            return;
        TReportDesignView* view = designView(this);
        // The band's top is at y 0, so the pointer's y is the new height. Dragging above the top
        // gives 0, not a negative height.
        ShownHeight = qMax(0.0, view->SnapInBand(event->pos().y()));
        prepareGeometryChange();
        // Only the display follows here, with the bands below moving along. The template gets the
        // height once, after the release, so one drag is one undo step.
        view->BandHeightDragged();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override { m_sizing = false; }

private:
    double m_width;
    double m_leftMargin;
    bool m_sizing = false;
};

// An object of a band, drawn from a copy made when the page was built. Position and m_size are
// what is shown and change while dragging; ModelRect keeps what the template has. Being a child of
// the band item, it moves along when the bands are stacked anew.
class TDesignObjectItem : public QGraphicsItem
{
public:
    TDesignObjectItem(TDesignBandItem* band, const TReportObject& object)
        : QGraphicsItem(band), Name(object.Name), Band(band->Name),
          ModelRect(object.Left, object.Top, object.Width, object.Height), m_object(object)
    {
        // The position must be set before ItemSendsGeometryChanges is. Otherwise itemChange would
        // snap an object that lies off the grid, and the next mouse release would take the
        // difference for a drag and write it to the template.
        setPos(ModelRect.topLeft());
        m_size = ModelRect.size();
        setFlags(ItemIsSelectable | ItemIsMovable);
        setFlag(ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
    }

    QString Name;
    QString Band;
    QRectF ModelRect;

    QSizeF Size() const { return m_size; }

    QRectF boundingRect() const override
    {
        // The handles are centred on the outline and stick out by half their size; a whole handle
        // size is added all round so that they are inside the painted area.
        const double h = kHandlePx / viewScale(this);
        return QRectF(QPointF(0, 0), m_size).normalized().adjusted(-h, -h, h, h);
    }

    QPainterPath shape() const override
    {
        QPainterPath path;
        const double grip = 3 / viewScale(this);
        // An unselected line is hit only within 3 pixels of its stroke, so objects inside the
        // rectangle of a slanting line can still be clicked. Once selected, its whole rectangle
        // counts, which keeps the handles within reach.
        if (m_object.Type == TReportObjectType::Line && !isSelected()) {
            QPainterPath line(QPointF(0, 0));
            line.lineTo(QPointF(m_size.width(), m_size.height()));
            QPainterPathStroker stroker;
            stroker.setWidth(2 * grip);
            return stroker.createStroke(line);
        }
        path.addRect(QRectF(QPointF(0, 0), m_size).adjusted(-grip, -grip, grip, grip));
        return path;
    }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF box(QPointF(0, 0), m_size);
        if (!m_object.Visible)
            p->setOpacity(0.4);
        TPreparedPage page;
        TPageItem look = designLook(m_object);
        // During sizing m_object still has the template's size, so the rectangle shown comes from
        // m_size.
        look.Rect = box;
        // A picture without an image would leave nothing to see or grab, so a grey box with its
        // type and source is drawn instead.
        const bool placeholder = (m_object.Type == TReportObjectType::Picture && m_object.Picture.isNull());
        if (placeholder) {
            p->fillRect(box, QColor(0xee, 0xee, 0xee));
            p->setPen(QPen(QColor(0x99, 0x99, 0x99), 0));
            p->drawRect(box);
            QFont f = p->font();
            f.setPixelSize(10);
            p->setFont(f);
            p->drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                        ObjectTypeCaption(m_object.Type) + QLatin1Char('\n') + placeholderText(m_object));
        } else {
            page.Items.push_back(look);
            RenderPreparedPage(*p, page);
        }
        // Only the content of an invisible object is faded; its outline and handles are drawn in
        // full.
        p->setOpacity(1);
        if (m_object.Type == TReportObjectType::Memo) {
            p->setPen(QPen(QColor(0xa0, 0xa0, 0xc0), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(box);
        }
        if (isSelected()) {
            const double h = kHandlePx / viewScale(this);
            p->setPen(QPen(QColor(0x20, 0x50, 0xc0), 0));
            p->setBrush(QColor(0x20, 0x50, 0xc0));
            for (const QPointF& c : handles())
                p->drawRect(QRectF(c.x() - h / 2, c.y() - h / 2, h, h));
        }
    }

protected:
    std::vector<QPointF> handles() const
    {
        const double w = m_size.width(), h = m_size.height();
        // Clockwise from the top left corner: even numbers are corners, odd ones the middles of
        // the sides. The cursor table and the edge tests in mouseMoveEvent depend on this order.
        return {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
    }
    int handleAt(const QPointF& pos) const
    {
        // Handles are drawn for selected objects only, so the first press on an object selects or
        // moves it and does not size it.
        if (!isSelected())
            return -1;
        const double h = kHandlePx / viewScale(this);
        const auto hs = handles();
        // Where handles coincide the lowest number wins. On a horizontal line of height 0, handles
        // 2, 3 and 4 share the right end and 2 is returned, a corner, so that end can be moved in
        // both directions.
        for (size_t i = 0; i < hs.size(); ++i)
            if (std::abs(pos.x() - hs[i].x()) <= h / 2 + 1 && std::abs(pos.y() - hs[i].y()) <= h / 2 + 1)
                return int(i);
        return -1;
    }

    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        // Qt takes the returned point as the new position, so a moved object jumps from grid line
        // to grid line. While a handle is dragged this is skipped, because the edges have been
        // snapped already.
        if (change == ItemPositionChange && m_handle < 0)
            if (TReportDesignView* view = designView(this)) {
                const QPointF p = value.toPointF();
                return QPointF(view->SnapInBand(p.x()), view->SnapInBand(p.y()));
            }
        // The shape of a line differs between selected and unselected, so the scene has to be told
        // that the geometry changes.
        if (change == ItemSelectedHasChanged)
            prepareGeometryChange();
        return QGraphicsItem::itemChange(change, value);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override
    {
        // One cursor for each handle, in the order handles() returns them.
        static const Qt::CursorShape cursors[] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        const int h = handleAt(event->pos());
        setCursor(h >= 0 ? cursors[h] : Qt::SizeAllCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        m_handle = event->button() == Qt::LeftButton ? handleAt(event->pos()) : -1;
        if (m_handle >= 0) {
            // The rectangle at the press, in band coordinates. The moves calculate from it until
            // the release.
            m_start = QRectF(pos(), m_size);
            event->accept();
            return;
        }
        // Shift adds to the selection as Ctrl does.
        if (event->modifiers() & Qt::ShiftModifier)
            event->setModifiers(event->modifiers() | Qt::ControlModifier);
        QGraphicsItem::mousePressEvent(event);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (m_handle < 0) {
            QGraphicsItem::mouseMoveEvent(event);
            return;
        }
        TReportDesignView* view = designView(this);
        // Band coordinates are used because the item's own origin moves while its left or top edge
        // is dragged.
        const QPointF p = mapToParent(event->pos());
        const double x = view->SnapInBand(p.x()), y = view->SnapInBand(p.y());
        // Each move starts again from the rectangle at the press, so rounding does not add up and
        // a side can be pulled across the opposite one and back.
        QRectF r = m_start;
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            r.setLeft(x);
        if (m_handle == 2 || m_handle == 3 || m_handle == 4)
            r.setRight(x);
        if (m_handle == 0 || m_handle == 1 || m_handle == 2)
            r.setTop(y);
        if (m_handle == 4 || m_handle == 5 || m_handle == 6)
            r.setBottom(y);
        // An edge pulled past the opposite one turns the rectangle over: left 10 and right 50 with
        // the right edge dragged to 4 gives left 4 and width 6.
        r = r.normalized();
        prepareGeometryChange();
        setPos(r.topLeft());
        m_size = r.size();
        update();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (m_handle >= 0) {
            // The base class did not see the press on the handle, so it does not get the release
            // either.
            m_handle = -1;
            return;
        }
        // Qt looks at Ctrl again on release: without it, a click that did not move the object
        // would reduce the selection to this one object and undo what Shift added at the press.
        if (event->modifiers() & Qt::ShiftModifier)
            event->setModifiers(event->modifiers() | Qt::ControlModifier);
        QGraphicsItem::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) override
    {
        designView(this)->ObjectDoubleClicked(Name);
    }

private:
    TReportObject m_object;
    QSizeF m_size;
    int m_handle = -1;
    QRectF m_start;
};

// The document is held by reference and must outlive the view. The scene gets its view before the
// first Rebuild, because the items look up scale and grid through it.
TReportDesignView::TReportDesignView(TReportDesignDocument& document, QWidget* parent)
    : QGraphicsView(parent), m_document(document)
{
    setObjectName(QStringLiteral("ReportDesignView"));
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    setBackgroundBrush(QColor(0xa8, 0xa8, 0xa8));
    setDragMode(QGraphicsView::RubberBandDrag);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] { sceneSelectionChanged(); });
    // Every edit comes back this way, whether made here, by undo or elsewhere. Code that edits the
    // document has to expect new items when the call returns.
    connect(&m_document, &TReportDesignDocument::Changed, this, [this] { Rebuild(); });
    applyTransform();
    Rebuild();
}

TReportDesignView::~TReportDesignView()
{
    // The scene reports the end of the selection while it is cleared; this view is gone by then.
    disconnect(m_scene, nullptr, this, nullptr);
}

void TReportDesignView::SetPage(int index)
{
    if (index == m_page)
        return;
    // The index is not checked here; Rebuild limits it to the pages there are. The selection is
    // emptied first, since its names belong to the page being left.
    m_page = index;
    m_order.clear();
    m_currentBand.clear();
    m_bandSelected = false;
    Rebuild();
}

void TReportDesignView::SetZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    applyTransform();
}

void TReportDesignView::applyTransform()
{
    // At 100 % a millimetre on the page is a millimetre on the screen.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The scale is 1 at 100 % on a screen of 96 dpi; 144 dpi gives 1.5 and, at a zoom of 200 %, 3.
    const double s = m_zoom * dpi / 96.0;
    setTransform(QTransform::fromScale(s, s));
    emit ViewChanged();
}

void TReportDesignView::SetGridMm(double mm)
{
    m_gridMm = mm;
    // The bands read the grid step while painting, so a repaint is enough and the items stay.
    m_scene->update();
}

void TReportDesignView::SetGridVisible(bool on)
{
    m_gridVisible = on;
    m_scene->update();
}

double TReportDesignView::GridUnits() const
{
    return GridStepUnits(m_gridMm);
}

double TReportDesignView::SnapInBand(double v) const
{
    // Works on one coordinate, x or y, counted from the band's corner. Scene coordinates must be
    // mapped into the band first, because each band has its own grid origin.
    return m_snap ? SnapToGrid(v, GridUnits()) : v;
}

void TReportDesignView::SetInsertTool(std::optional<TReportObjectType> type)
{
    m_tool = type;
    viewport()->setCursor(type ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TReportDesignView::SelectObjects(const QStringList& names)
{
    // The flag silences sceneSelectionChanged while the items are selected one by one. The order
    // of `names` is thus kept in m_order, and SelectionChanged goes out once at the end.
    m_rebuilding = true;
    m_scene->clearSelection();
    m_order.clear();
    for (const QString& n : names)
        if (TDesignObjectItem* item = objectItem(n)) {
            item->setSelected(true);
            // Names without an item on this page are skipped. The item's own spelling is stored,
            // since the search ignores case.
            m_order << item->Name;
        }
    m_rebuilding = false;
    // An empty selection leaves the current band, and whether it is selected, as they were.
    if (!m_order.isEmpty()) {
        SetCurrentBand(objectItem(m_order.first())->Band);
        m_bandSelected = false;
    }
    emit SelectionChanged();
}

void TReportDesignView::SetCurrentBand(const QString& name)
{
    // This only marks the band and sends no signal; the callers do that when their state is
    // complete. A name that no band has leaves all bands unmarked.
    m_currentBand = name;
    for (TDesignBandItem* b : m_bands) {
        b->Current = b->Name.compare(name, Qt::CaseInsensitive) == 0;
        b->update();
    }
}

TDesignBandItem* TReportDesignView::bandItem(const QString& name) const
{
    for (TDesignBandItem* b : m_bands)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

TDesignBandItem* TReportDesignView::bandItemAt(const QPointF& scenePoint) const
{
    for (TDesignBandItem* b : m_bands) {
        const QPointF p = b->mapFromScene(scenePoint);
        // Only the height decides, so a point beside the paper still belongs to the band at its
        // level. The lower edge is excluded: where two bands meet, the lower one is found.
        if (p.y() >= 0 && p.y() < b->BodyHeight())
            return b;
    }
    return nullptr;
}

TDesignObjectItem* TReportDesignView::objectItem(const QString& name) const
{
    for (TDesignObjectItem* o : m_objects)
        if (o->Name.compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

QPoint TReportDesignView::ViewportPoint(const QString& band, const QPointF& inBand) const
{
    const TDesignBandItem* b = bandItem(band);
    // For an unknown band the result is the point 0,0, which a caller cannot tell from a real
    // position.
    return b ? mapFromScene(b->mapToScene(inBand)) : QPoint();
}

QRectF TReportDesignView::ShownRect(const QString& object) const
{
    const TDesignObjectItem* o = objectItem(object);
    // This is the rectangle on screen, which during a drag differs from the template's.
    return o ? QRectF(o->pos(), o->Size()) : QRectF();
}

QString TReportDesignView::BandAt(const QPoint& viewportPoint) const
{
    const QPointF scenePoint = mapToScene(viewportPoint);
    // Unlike bandItemAt, the point must lie in the body itself. Over the band names and the
    // margins the result is empty, which stops insertion and drops there.
    for (TDesignBandItem* b : m_bands)
        if (b->Body().contains(b->mapFromScene(scenePoint)))
            return b->Name;
    return QString();
}

void TReportDesignView::Rebuild()
{
    // Clearing the scene and selecting again would otherwise run sceneSelectionChanged with
    // half-built lists and lose the selection order.
    m_rebuilding = true;
    m_scene->clear();
    m_bands.clear();
    m_objects.clear();
    // The frame is a child of a band item and was deleted with the scene. Without this a later
    // mouse release would delete it a second time.
    m_insertFrame = nullptr;
    const TReportTemplate& t = m_document.Template();
    if (t.Pages.empty()) {
        m_rebuilding = false;
        m_order.clear();
        emit SelectionChanged();
        return;
    }
    // The template may have lost pages since: index 3 with two pages left becomes 1.
    m_page = qBound(0, m_page, int(t.Pages.size()) - 1);
    const TReportPage& page = *t.Pages[size_t(m_page)];
    const double left = page.LeftMargin * ReportUnitsPerMm;
    const double width = page.WidthUnits() - (page.LeftMargin + page.RightMargin) * ReportUnitsPerMm;
    double bandsHeight = 0;
    for (const auto& b : page.Bands)
        bandsHeight += qMax(b->Height, kMinBandShown);
    const double top = page.TopMargin * ReportUnitsPerMm;
    // The paper grows when the bands need more room than the page has: a page height of 1000 with
    // margins of 50 and bands of 1100 units is shown 1200 high.
    const double paperHeight =
        qMax(page.HeightUnits(), top + bandsHeight + page.BottomMargin * ReportUnitsPerMm);
    auto* paper = new TDesignPageItem(page, paperHeight);
    m_scene->addItem(paper);
    for (const auto& b : page.Bands) {
        // The paper owns the bands and each band its objects, so clearing the scene frees them
        // all; m_bands and m_objects only refer to them. Objects are created in template order,
        // and later ones lie on top.
        auto* band = new TDesignBandItem(paper, t, *b, width, left);
        m_bands.push_back(band);
        for (const auto& o : b->Objects)
            m_objects.push_back(new TDesignObjectItem(band, *o));
    }
    restack();
    m_scene->setSceneRect(QRectF(-kGutter - 10, -10, page.WidthUnits() + kGutter + 30, paperHeight + 30));

    // The selection is restored by name and in its old order. Objects that were removed, renamed
    // or are on another page drop out.
    const QStringList previous = m_order;
    m_order.clear();
    for (const QString& n : previous)
        if (TDesignObjectItem* item = objectItem(n)) {
            item->setSelected(true);
            m_order << item->Name;
        }
    if (!bandItem(m_currentBand)) {
        m_currentBand.clear();
        m_bandSelected = false;
    }
    SetCurrentBand(m_currentBand);
    m_rebuilding = false;
    // Sent even when the same names are selected, because the template behind them may have
    // changed.
    emit SelectionChanged();
}

void TReportDesignView::restack()
{
    const TReportTemplate& t = m_document.Template();
    if (t.Pages.empty())
        return;
    const TReportPage& page = *t.Pages[size_t(m_page)];
    // Each band begins where the one above ends, using the shown heights. Bands of 0 and 40 units
    // put the third one 46 below the top margin, as the empty band takes 6.
    double y = page.TopMargin * ReportUnitsPerMm;
    for (TDesignBandItem* b : m_bands) {
        b->setPos(page.LeftMargin * ReportUnitsPerMm, y);
        y += b->BodyHeight();
    }
}

void TReportDesignView::BandHeightDragged()
{
    restack();
    m_scene->update();
}

void TReportDesignView::BandLabelPressed(const QString& band)
{
    // The scene's report is silenced so that listeners get one signal, after band and selection
    // are both set. m_order must then be emptied by hand.
    m_rebuilding = true;
    m_scene->clearSelection();
    m_rebuilding = false;
    m_order.clear();
    m_bandSelected = true;
    SetCurrentBand(band);
    emit SelectionChanged();
}

void TReportDesignView::ObjectDoubleClicked(const QString& name)
{
    // After the item's event: what the activation changes builds the page, and the item, anew.
    QMetaObject::invokeMethod(
        this, [this, name] { emit ObjectActivated(name); }, Qt::QueuedConnection);
}

void TReportDesignView::sceneSelectionChanged()
{
    if (m_rebuilding)
        return;
    // The scene does not tell in which order objects were selected, so the order is kept here:
    // with B, A known and A, B, C selected the result is B, A, C. It matters because aligning
    // takes the first object as its model. Several objects added at once follow in page order.
    QStringList selected;
    for (TDesignObjectItem* o : m_objects)
        if (o->isSelected())
            selected << o->Name;
    QStringList order;
    for (const QString& n : m_order)
        if (selected.contains(n))
            order << n;
    for (const QString& n : selected)
        if (!order.contains(n))
            order << n;
    m_order = order;
    if (!m_order.isEmpty()) {
        m_bandSelected = false;
        SetCurrentBand(objectItem(m_order.first())->Band);
    }
    emit SelectionChanged();
}

void TReportDesignView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QString band = BandAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_tool && m_bands.empty()) {
        MessageDlg(kNoBandYet, mtInformation, mbOK);
        return;
    }
    // With a tool active but the pointer outside all band bodies, the press is treated as an
    // ordinary one and the tool stays active.
    if (event->button() == Qt::LeftButton && m_tool && !band.isEmpty()) {
        TDesignBandItem* b = bandItem(band);
        m_insertBand = band;
        const QPointF p = b->mapFromScene(mapToScene(event->position().toPoint()));
        m_insertStart = QPointF(SnapInBand(p.x()), SnapInBand(p.y()));
        // As a child of the band the frame has band coordinates, so its rectangle can go to
        // AddObject unchanged.
        m_insertFrame = new QGraphicsRectItem(QRectF(m_insertStart, QSizeF(0, 0)), b);
        m_insertFrame->setPen(QPen(QColor(0x20, 0x50, 0xc0), 0, Qt::DashLine));
        return;
    }
    // Tells the release that this press may have moved or sized something. Presses that start an
    // insertion return before this point.
    m_pressed = true;
    const QPoint at = event->position().toPoint();
    QGraphicsItem* hit = itemAt(at);
    const bool onObject = dynamic_cast<TDesignObjectItem*>(hit) != nullptr;
    auto* onBand = dynamic_cast<TDesignBandItem*>(hit);
    const bool onBody = onBand && onBand->Body().contains(onBand->mapFromScene(mapToScene(at)));
    QGraphicsView::mousePressEvent(event);
    // A press beside the objects selects the band under it, or the page outside the bands; a
    // band's name selects it through its item.
    if (event->button() == Qt::LeftButton && !onObject && (onBody || !onBand)) {
        const bool wasSelected = m_bandSelected;
        const QString was = m_currentBand;
        // The base class has already handled the press and normally cleared the selection. When
        // Ctrl keeps objects selected, the band only becomes the current one. Outside the bands
        // none is selected, but the current band is remembered as the target for pasting.
        m_bandSelected = onBody && m_order.isEmpty();
        if (onBody)
            SetCurrentBand(onBand->Name);
        if (wasSelected != m_bandSelected || was != m_currentBand)
            emit SelectionChanged();
    }
}

void TReportDesignView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_insertFrame) {
        const QPointF p = m_insertFrame->parentItem()->mapFromScene(mapToScene(event->position().toPoint()));
        // Normalized, so the frame can be drawn from the start point in any direction.
        m_insertFrame->setRect(
            QRectF(m_insertStart, QPointF(SnapInBand(p.x()), SnapInBand(p.y()))).normalized());
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void TReportDesignView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_insertFrame) {
        QRectF r = m_insertFrame->rect();
        // The frame must go before AddObject, whose change rebuilds the scene and deletes
        // everything in it.
        delete m_insertFrame;
        m_insertFrame = nullptr;
        // Esc may have ended the tool while the frame was drawn.
        if (!m_tool)
            return;
        const TReportObjectType type = *m_tool;
        // A click places the object in its usual size.
        if (r.width() < 3 && r.height() < 3) {
            // The sizes are in millimetres and are converted below. Both sides have to be under 3
            // units to count as a click, so a line drawn 80 wide and 0 high keeps its frame.
            QSizeF size;
            switch (type) {
            case TReportObjectType::Memo:
                // One line of the default font high. The division gives millimetres like the other
                // sizes, as the result is multiplied again.
                size = QSizeF(40, ReportLineHeight(TReportFont()) / ReportUnitsPerMm);
                break;
            case TReportObjectType::Line:
                size = QSizeF(50, 0);
                break;
            case TReportObjectType::Rectangle:
                size = QSizeF(40, 20);
                break;
            case TReportObjectType::Picture:
                size = QSizeF(30, 30);
                break;
            case TReportObjectType::QRCode:
                size = QSizeF(25, 25);
                break;
            case TReportObjectType::CheckBox:
                size = QSizeF(4, 4);
                break;
            }
            r = QRectF(m_insertStart, size * ReportUnitsPerMm);
        }
        const QString name = m_document.AddObject(m_insertBand, type, r);
        SetInsertTool(std::nullopt);
        // The rebuild caused by AddObject has created the new item by now, so it can be found by
        // its name.
        SelectObjects({name});
        emit InsertFinished();
        return;
    }
    // The items must finish their drag first; commitDrag then reads the final positions.
    QGraphicsView::mouseReleaseEvent(event);
    if (m_pressed) {
        m_pressed = false;
        commitDrag();
    }
}

void TReportDesignView::commitDrag()
{
    // Read everything first: a change builds the page again.
    std::vector<TObjectPlacement> placements;
    bool sized = false;
    for (TDesignObjectItem* o : m_objects) {
        const QRectF shown(o->pos(), o->Size());
        if (shown == o->ModelRect)
            continue;
        // The top left corner decides which band an object belongs to, however far it reaches into
        // the next one. Dropped above or below all bands, it stays in its own.
        TDesignBandItem* target = bandItemAt(o->scenePos());
        if (!target)
            target = bandItem(o->Band);
        QPointF at = target->mapFromScene(o->scenePos());
        // The new band's grid starts elsewhere: with a step of 10, an object at 130 in a band 125
        // high arrives at 5 in the next one, off the grid. Within the same band the position is
        // kept as dragged.
        if (target->Name != o->Band)
            at = QPointF(SnapInBand(at.x()), SnapInBand(at.y()));
        // Objects dragged left of the margin or above the first band stop at its edge, as negative
        // positions are not written.
        at = QPointF(qMax(0.0, at.x()), qMax(0.0, at.y()));
        sized |= o->Size() != o->ModelRect.size();
        placements.push_back({o->Name, target->Name, QRectF(at, o->Size())});
    }
    QString bandName;
    double height = 0;
    // A press can grab only one band edge and each committed height rebuilds the page, so at most
    // one band differs.
    for (TDesignBandItem* b : m_bands)
        if (b->ShownHeight != b->ModelHeight) {
            bandName = b->Name;
            height = b->ShownHeight;
        }
    // All moved objects go into a single undo step. The call rebuilds the scene, so no item may be
    // used after it.
    if (!placements.empty())
        m_document.Place(placements, sized ? QStringLiteral("Größe ändern") : QStringLiteral("Verschieben"));
    else if (!bandName.isEmpty())
        m_document.SetBandProperty(bandName, QStringLiteral("Height"), height);
}

void TReportDesignView::keyMove(int key, Qt::KeyboardModifiers modifiers)
{
    const bool fine = modifiers & Qt::ControlModifier;
    // With Ctrl the step is one report unit, otherwise a whole grid step. Shift sizes in place of
    // moving and can be combined with Ctrl.
    const double step = fine ? 1 : GridUnits();
    double dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    // The Down key; keyPressEvent passes only the four arrows.
    default:
        dy = step;
        break;
    }
    if (modifiers & Qt::ShiftModifier)
        ResizeSelection(dx, dy);
    else
        MoveSelection(dx, dy);
}

namespace {

// The next grid line from `v` in the direction of `delta`; without a grid, v + delta.
double stepOnGrid(double v, double delta, double grid, bool snap)
{
    // The axis that is not moved keeps its value even when it lies off the grid.
    if (delta == 0)
        return v;
    // Only a step of exactly one grid width looks for grid lines. A fine step is added as it is,
    // as is every step when snapping is off.
    if (!snap || grid <= 0 || std::abs(delta) != grid)
        return v + delta;
    const double eps = grid * 1e-6;
    // With a grid of 10, 23 goes to 30 or back to 20, and 30 to 40 or 20. The small tolerance lets
    // 29.999999 count as 30; without it, a step to the right would end at 30 and seem to do
    // nothing.
    return delta > 0 ? std::floor((v + eps) / grid + 1) * grid : std::ceil((v - eps) / grid - 1) * grid;
}

} // namespace

void TReportDesignView::MoveSelection(double dx, double dy)
{
    std::vector<TObjectPlacement> placements;
    for (const QString& n : m_order) {
        const TReportObject* o = m_document.Template().FindObject(n);
        if (!o)
            continue;
        const double x = qMax(0.0, stepOnGrid(o->Left, dx, GridUnits(), m_snap));
        const double y = qMax(0.0, stepOnGrid(o->Top, dy, GridUnits(), m_snap));
        // Keys never move an object into another band, so its present band is passed on.
        placements.push_back(
            {o->Name, m_document.Template().BandOf(o)->Name, QRectF(x, y, o->Width, o->Height)});
    }
    // The tag names the selection, so repeated key presses on the same objects become one undo
    // step. Another selection, or sizing with its own prefix, starts a new one.
    m_document.Place(placements, QStringLiteral("Verschieben"),
                     QStringLiteral("move:") + m_order.join(QLatin1Char('|')));
}

void TReportDesignView::ResizeSelection(double dw, double dh)
{
    std::vector<TObjectPlacement> placements;
    for (const QString& n : m_order) {
        const TReportObject* o = m_document.Template().FindObject(n);
        if (!o)
            continue;
        // The edge is moved to the grid, not the width: left 3 and width 20 with a grid of 10 puts
        // the right edge at 30 and makes the width 27. The edge stops at the left side, so the
        // width can reach 0 but not go below.
        const double right = qMax(o->Left, stepOnGrid(o->Left + o->Width, dw, GridUnits(), m_snap));
        const double bottom = qMax(o->Top, stepOnGrid(o->Top + o->Height, dh, GridUnits(), m_snap));
        placements.push_back({o->Name, m_document.Template().BandOf(o)->Name,
                              QRectF(o->Left, o->Top, right - o->Left, bottom - o->Top)});
    }
    m_document.Place(placements, QStringLiteral("Größe ändern"),
                     QStringLiteral("size:") + m_order.join(QLatin1Char('|')));
}

void TReportDesignView::DeleteSelection()
{
    // Selected objects come first. A band is removed only when it was itself selected; being
    // merely the current band, as it is around selected objects, is not enough.
    if (!m_order.isEmpty())
        m_document.RemoveObjects(m_order);
    else if (m_bandSelected && !m_currentBand.isEmpty())
        m_document.RemoveBand(m_currentBand);
}

void TReportDesignView::CopySelection()
{
    // Without selected objects the clipboard keeps what it had.
    if (m_order.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kObjectsMimeType), m_document.CopyObjects(m_order).toUtf8());
    QApplication::clipboard()->setMimeData(mime);
}

void TReportDesignView::CutSelection()
{
    CopySelection();
    if (!m_order.isEmpty())
        m_document.RemoveObjects(m_order);
}

void TReportDesignView::Paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(QString::fromLatin1(kObjectsMimeType)))
        return;
    // Copies go to the current band, or to the first one on the page when none is current.
    QString band = m_currentBand;
    if (band.isEmpty() && !m_bands.empty())
        band = m_bands.front()->Name;
    if (band.isEmpty()) {
        MessageDlg(kNoBandYet, mtInformation, mbOK);
        return;
    }
    // The grid step is the shift for copies that would cover an existing object, so they remain
    // visible and on the grid.
    const QStringList names = m_document.Paste(
        band, QString::fromUtf8(mime->data(QString::fromLatin1(kObjectsMimeType))), GridUnits());
    SelectObjects(names);
}

void TReportDesignView::AlignSelection(TAlignMode mode)
{
    m_document.Align(m_order, mode);
}

void TReportDesignView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is removed because the shortcuts below compare the modifiers exactly;
    // Ctrl+Shift+C, for example, is left to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Edits may throw, and an exception must not pass through Qt's event handling. An abort ends
    // without a message, other errors are shown.
    try {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Without selected objects the arrows go on to the base class, which scrolls the page.
            if (!m_order.isEmpty()) {
                keyMove(event->key(), mods);
                return;
            }
            break;
        case Qt::Key_Delete:
            DeleteSelection();
            return;
        case Qt::Key_Escape:
            // The first Esc ends the tool, the next one clears the selection. A frame being drawn
            // is left to the mouse release, which discards it once the tool is gone.
            if (m_tool) {
                SetInsertTool(std::nullopt);
                emit InsertFinished();
            } else
                SelectObjects({});
            return;
        case Qt::Key_C:
        case Qt::Key_X:
        case Qt::Key_V:
            if (mods == Qt::ControlModifier) {
                if (event->key() == Qt::Key_C)
                    CopySelection();
                else if (event->key() == Qt::Key_X)
                    CutSelection();
                else
                    Paste();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_order.size() == 1) {
                emit ObjectActivated(m_order.first());
                return;
            }
            break;
        default:
            break;
        }
    } catch (const EAbort&) {
        return;
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void TReportDesignView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors are reciprocal, so one notch in and one out returns to the same zoom
        // unless a limit was reached.
        SetZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TReportDesignView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted wherever the pointer enters, even outside the bands, since Qt sends the following
    // move events only then. The position is tested in dragMoveEvent.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kReportDataMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TReportDesignView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kReportDataMimeType)) &&
        !BandAt(event->position().toPoint()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TReportDesignView::dropEvent(QDropEvent* event)
{
    const QString band = BandAt(event->position().toPoint());
    if (band.isEmpty() || !event->mimeData()->hasFormat(QString::fromLatin1(kReportDataMimeType))) {
        event->ignore();
        return;
    }
    const QStringList parts =
        QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kReportDataMimeType)))
            .split(QLatin1Char('\n'));
    // value() gives an empty string for a missing part, so a short text does not lead to an access
    // out of range.
    const QString dataSet = parts.value(0), field = parts.value(1), text = parts.value(2);
    const QPointF p = bandItem(band)->mapFromScene(mapToScene(event->position().toPoint()));
    // The drop point becomes the top left corner of a text 30 mm wide and one line of the default
    // font high.
    const QRectF rect(SnapInBand(p.x()), SnapInBand(p.y()), 30 * ReportUnitsPerMm,
                      ReportLineHeight(TReportFont()));
    const QString name = m_document.AddObject(band, TReportObjectType::Memo, rect, [&](TReportObject& o) {
        o.WordWrap = false;
        // A field binds the object to the data; the plain text is used only when no field was
        // dragged.
        if (!field.isEmpty()) {
            o.DataSet = dataSet;
            o.DataField = field;
        } else
            o.Text = text;
    });
    event->acceptProposedAction();
    // The focus comes from the widget where the drag began, so that keys act on the new object at
    // once.
    setFocus(Qt::OtherFocusReason);
    SelectObjects({name});
}

void TReportDesignView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolling moves the page under the rulers without changing the transform, so they have to be
    // told here too.
    emit ViewChanged();
}

void TReportDesignView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    emit ViewChanged();
}

// A millimetre scale along one side of the view. It keeps no position of its own but asks the view
// on each paint, so the view must outlive it. ViewChanged only triggers the repaint.
TDesignRuler::TDesignRuler(Qt::Orientation orientation, TReportDesignView* view, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_view(view)
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("Ruler_Horizontal")
                                                : QStringLiteral("Ruler_Vertical"));
    connect(view, &TReportDesignView::ViewChanged, this, qOverload<>(&QWidget::update));
    // Short of room, the page view gives way: a lower ruler would draw its numbers over its marks.
    if (orientation == Qt::Horizontal)
        setFixedHeight(sizeHint().height());
    else
        setFixedWidth(sizeHint().width());
}

QSize TDesignRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(100, 22) : QSize(30, 100);
}

void TDesignRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf4, 0xf4, 0xf4));
    p.setPen(QColor(0x80, 0x80, 0x80));
    const bool horizontal = m_orientation == Qt::Horizontal;
    if (horizontal)
        p.drawLine(0, height() - 1, width(), height() - 1);
    else
        p.drawLine(width() - 1, 0, width() - 1, height());
    // Where a scene coordinate is on this ruler.
    auto at = [&](double units) {
        // Ruler and viewport are different widgets with different origins, so the point goes
        // through global screen coordinates. Zero is the corner of the paper, not of the margins.
        const QPoint inView = m_view->mapFromScene(horizontal ? QPointF(units, 0) : QPointF(0, units));
        const QPoint here = mapFromGlobal(m_view->viewport()->mapToGlobal(inView));
        return horizontal ? here.x() : here.y();
    };
    const double pxPerMm = m_view->transform().m11() * ReportUnitsPerMm;
    if (pxPerMm <= 0)
        return;
    // The marks get sparser as the page gets smaller: at 5 pixels per millimetre there is one for
    // each, at 3 one every 5 with numbers every 10, at 1 one every 10 with numbers every 50.
    const int step = pxPerMm >= 4 ? 1 : pxPerMm >= 1.5 ? 5 : 10;
    const int labelEvery = pxPerMm >= 2 ? 10 : 50;
    const QRectF scene = m_view->sceneRect();
    const int last = int((horizontal ? scene.right() : scene.bottom()) / ReportUnitsPerMm);
    // The scene begins left of and above the paper, so this is negative; floor rounds it away from
    // zero, where int alone would round towards it.
    const int first = int(std::floor((horizontal ? scene.left() : scene.top()) / ReportUnitsPerMm));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const int depth = horizontal ? height() : width();
    // Starting at a multiple of the step makes the marks meet 0 and the numbered values: -53 with
    // a step of 10 starts at -50.
    for (int mm = (first / step) * step; mm <= last; mm += step) {
        const int pos = at(mm * ReportUnitsPerMm);
        if (pos < 0 || pos > (horizontal ? width() : height()))
            continue;
        // Numbered marks are half as long as the ruler is deep, other multiples of 5 a third and
        // the rest a fifth: 11, 7 and 4 pixels on a ruler 22 high.
        const int len = mm % labelEvery == 0 ? depth / 2 : mm % 5 == 0 ? depth / 3 : depth / 5;
        if (horizontal)
            p.drawLine(pos, depth - len, pos, depth);
        else
            p.drawLine(depth - len, pos, depth, pos);
        if (mm % labelEvery == 0) {
            const QString text = QString::number(mm);
            if (horizontal)
                p.drawText(pos + 2, 10, text);
            else
                p.drawText(2, pos + 10, text);
        }
    }
}

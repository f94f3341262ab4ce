#pragma once

#include "platform/report/reporttemplate.h"

#include <QGraphicsView>
#include <QStringList>

#include <optional>

class QMimeData;
class TDesignBandItem;
class TDesignObjectItem;
class TReportDesignDocument;
enum class TAlignMode;

// What the data tree hands to the page: a field of a report data set, or a text with an
// expression (a variable or function).
extern const char* const kReportDataMimeType;
QMimeData* ReportDataMime(const QString& dataSet, const QString& field, const QString& text);

// One page of the template at true scale: the paper with its margins, the bands stacked inside
// with their names beside the paper, the objects on them. Objects are placed, moved and sized
// with the mouse and the arrow keys, snapped to the grid; every change goes to the document
// as one step, and the page is built again from the template after each.
class TReportDesignView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TReportDesignView(TReportDesignDocument& document, QWidget* parent = nullptr);
    ~TReportDesignView() override;

    int Page() const { return m_page; }
    void SetPage(int index);
    // 1.0 is true scale (the screen's resolution taken into account).
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    double GridMm() const { return m_gridMm; }
    void SetGridMm(double mm);
    bool GridVisible() const { return m_gridVisible; }
    void SetGridVisible(bool on);
    bool SnapToGridOn() const { return m_snap; }
    void SetSnapToGrid(bool on) { m_snap = on; }
    double GridUnits() const;

    // The next press (or drag) on a band places an object of this type.
    void SetInsertTool(std::optional<TReportObjectType> type);
    std::optional<TReportObjectType> InsertTool() const { return m_tool; }

    // Selected objects in the order they were selected: the first is the one others align to.
    QStringList SelectedObjects() const { return m_order; }
    void SelectObjects(const QStringList& names);
    // The band new objects and bands relate to: the one last clicked or of the selection.
    QString CurrentBand() const { return m_currentBand; }
    void SetCurrentBand(const QString& name);
    // True when the band itself is selected (its name clicked) rather than objects.
    bool BandSelected() const { return m_bandSelected; }

    // Where a point of a band (report units from its top left corner) is on the viewport.
    QPoint ViewportPoint(const QString& band, const QPointF& inBand) const;
    // Band-relative rectangle of a shown object, as the page shows it now.
    QRectF ShownRect(const QString& object) const;
    QString BandAt(const QPoint& viewportPoint) const;

    void MoveSelection(double dx, double dy);
    void ResizeSelection(double dw, double dh);
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    void Paste();
    void AlignSelection(TAlignMode mode);

    // Builds the page again from the template.
    void Rebuild();

    // Used by the items.
    void BandLabelPressed(const QString& band);
    void BandHeightDragged();
    void ObjectDoubleClicked(const QString& name);
    double SnapInBand(double v) const;

signals:
    void SelectionChanged();
    void ObjectActivated(const QString& name);
    void InsertFinished();
    // Zoom or scroll changed: the rulers follow.
    void ViewChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTransform();
    void sceneSelectionChanged();
    void commitDrag();
    void restack();
    TDesignBandItem* bandItem(const QString& name) const;
    TDesignBandItem* bandItemAt(const QPointF& scenePoint) const;
    TDesignObjectItem* objectItem(const QString& name) const;
    void keyMove(int key, Qt::KeyboardModifiers modifiers);

    TReportDesignDocument& m_document;
    QGraphicsScene* m_scene = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;
    double m_gridMm = 2.0;
    bool m_gridVisible = true;
    bool m_snap = true;
    std::optional<TReportObjectType> m_tool;
    QStringList m_order;
    QString m_currentBand;
    bool m_bandSelected = false;
    bool m_rebuilding = false;

    std::vector<TDesignBandItem*> m_bands;
    std::vector<TDesignObjectItem*> m_objects;

    // Placing a new object.
    QString m_insertBand;
    QPointF m_insertStart;
    QGraphicsRectItem* m_insertFrame = nullptr;
    bool m_pressed = false;
};

// A ruler in millimetres beside the view, zero at the paper's edge.
class TDesignRuler : public QWidget
{
public:
    TDesignRuler(Qt::Orientation orientation, TReportDesignView* view, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    TReportDesignView* m_view;
};

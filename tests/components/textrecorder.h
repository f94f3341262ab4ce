/*
 * Collects the texts of a painting routine instead of pixels. A painter opened on the device draws
 * through the engine from paintEngine(), which drops shapes, images and painter state; its
 * drawTextItem appends each text to the list in the device that Texts() hands out. The device owns
 * the engine, and the engine keeps a plain pointer back to the device.
 */
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QTextItem>

#include <climits>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

// A paint device that draws nothing and keeps every text a painter draws on it, with the
// top-left corner of its line and its font, so a test sees what a painting routine wrote where.
class TextRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPoint topLeft;
        // QFont reports -1 here for a font whose size was set in pixels.
        int pointSize = 0;
        bool bold = false;
        bool operator==(const Text&) const = default;
    };

    TextRecorder(int width, int height) : m_size(width, height), m_engine(std::make_unique<Engine>(this)) {}
    ~TextRecorder() override = default;

    // In drawing order and across every painter used on this device; nothing empties the list, so
    // a test that wants to start from none needs a fresh recorder.
    const std::vector<Text>& Texts() const { return m_texts; }
    QPaintEngine* paintEngine() const override { return m_engine.get(); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        // Sized and resolved like an image, so fonts measure as they do on the real picture.
        static const QImage probe(1, 1, QImage::Format_ARGB32);
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // 25.4 mm per inch in whole numbers: 960 pixels at 96 dpi give 960 * 254 / 960 = 254
            // mm, and a fraction is cut off.
            return m_size.width() * 254 / (10 * probe.logicalDpiX());
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * probe.logicalDpiY());
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return probe.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return probe.logicalDpiY();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        // A false here would make QPainter::begin fail, and no text would arrive.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QFont font = item.font();
            // p lies on the baseline, so the ascent is taken off to reach the top of the line: y
            // 20 with an ascent of 15.6 gives 4.4, stored as 4.
            m_owner->m_texts.push_back(
                {item.text(), QPoint(int(std::lround(p.x())), int(std::lround(p.y() - item.ascent()))),
                 font.pointSize(), font.bold()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* m_owner;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    std::vector<Text> m_texts;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextRecorder; a failed comparison then prints, say, "Max" at (10, 4) 9 pt bold.
inline void PrintTo(const TextRecorder::Text& t, std::ostream* os)
{
    *os << '"' << t.text.toStdString() << "\" at (" << t.topLeft.x() << ", " << t.topLeft.y() << ") "
        << t.pointSize << (t.bold ? " pt bold" : " pt");
}

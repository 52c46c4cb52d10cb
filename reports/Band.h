#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

// A band of a printout: a strip of fixed height holding texts, frames,
// rules, pictures and rich text placed in millimetres from the band's top
// left corner. Values are functions, evaluated just before the band prints.

namespace reports {

// What a page header or footer may ask while it prints.
struct PageInfo
{
    int page = 0;  // 1-based
    int pages = 0; // pages of the whole printout
};

using TextFn = std::function<QString(const PageInfo &)>;

struct Item
{
    enum Kind { Text, Frame, Rule, Picture, RichText };
    Kind kind = Text;
    QRectF rect; // mm, relative to the band
    TextFn text; // Text and RichText (HTML)
    std::function<QImage()> picture;
    QFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    qreal lineWidth = 0.2; // mm, frames and rules
};

class Band
{
public:
    explicit Band(qreal heightMm = 0) : m_height(heightMm) {}

    qreal height() const { return m_height; }
    void setHeight(qreal mm) { m_height = mm; }
    const std::vector<Item> &items() const { return m_items; }
    bool isEmpty() const { return m_items.empty() || m_height <= 0; }

    // The band prints only when this says so (a band with nothing to show
    // is suppressed); empty means always.
    std::function<bool()> printIf;
    // Runs just before the band's values are taken.
    std::function<void()> beforePrint;

    Band &label(const QRectF &mm, const QString &text, const QFont &font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    Band &text(const QRectF &mm, std::function<QString()> value, const QFont &font,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    Band &pageText(const QRectF &mm, TextFn value, const QFont &font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    Band &frame(const QRectF &mm, qreal lineWidthMm = 0.2);
    Band &rule(const QRectF &mm, qreal lineWidthMm = 0.2); // a line from the rect's top left to its bottom right
    Band &picture(const QRectF &mm, std::function<QImage()> image);
    Band &richText(const QRectF &mm, std::function<QString()> html, const QFont &font);

private:
    qreal m_height;
    std::vector<Item> m_items;
};

// "Arial" at a point size, bold or not: the body font of the printouts.
QFont arial(qreal pointSize, bool bold = false);

} // namespace reports

#include "Band.h"

namespace reports {

Band &Band::label(const QRectF &mm, const QString &text, const QFont &font, Qt::Alignment align)
{
    return pageText(mm, [text](const PageInfo &) { return text; }, font, align);
}

Band &Band::text(const QRectF &mm, std::function<QString()> value, const QFont &font, Qt::Alignment align)
{
    return pageText(mm, [value = std::move(value)](const PageInfo &) { return value(); }, font, align);
}

Band &Band::pageText(const QRectF &mm, TextFn value, const QFont &font, Qt::Alignment align)
{
    Item i;
    i.kind = Item::Text;
    i.rect = mm;
    i.text = std::move(value);
    i.font = font;
    i.align = align;
    m_items.push_back(std::move(i));
    return *this;
}

Band &Band::frame(const QRectF &mm, qreal lineWidthMm)
{
    Item i;
    i.kind = Item::Frame;
    i.rect = mm;
    i.lineWidth = lineWidthMm;
    m_items.push_back(std::move(i));
    return *this;
}

Band &Band::rule(const QRectF &mm, qreal lineWidthMm)
{
    Item i;
    i.kind = Item::Rule;
    i.rect = mm;
    i.lineWidth = lineWidthMm;
    m_items.push_back(std::move(i));
    return *this;
}

Band &Band::picture(const QRectF &mm, std::function<QImage()> image)
{
    Item i;
    i.kind = Item::Picture;
    i.rect = mm;
    i.picture = std::move(image);
    m_items.push_back(std::move(i));
    return *this;
}

Band &Band::richText(const QRectF &mm, std::function<QString()> html, const QFont &font)
{
    Item i;
    i.kind = Item::RichText;
    i.rect = mm;
    i.text = [html = std::move(html)](const PageInfo &) { return html(); };
    i.font = font;
    m_items.push_back(std::move(i));
    return *this;
}

QFont arial(qreal pointSize, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace reports

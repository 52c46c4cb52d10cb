#include "TAboutForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The splash picture: drawn here so the program ships no image files.
QPixmap splashPicture(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(size.width() * 0.30, size.height() * 0.18, size.width() * 0.40, size.height() * 0.55);
    // A cash register: body, display and keys.
    p.setPen(QPen(QColor(40, 60, 110), 3));
    p.setBrush(QColor(225, 232, 245));
    p.drawRoundedRect(body, 10, 10);
    const QRectF display(body.left() + body.width() * 0.12, body.top() + body.height() * 0.10,
                         body.width() * 0.76, body.height() * 0.22);
    p.setBrush(QColor(40, 60, 110));
    p.drawRect(display);
    p.setPen(QColor(120, 255, 140));
    QFont digits(QStringLiteral("Monospace"), 14, QFont::Bold);
    p.setFont(digits);
    p.drawText(display, Qt::AlignCenter, QStringLiteral("€ 1.020"));
    p.setPen(QPen(QColor(40, 60, 110), 2));
    p.setBrush(Qt::white);
    const qreal keyW = body.width() * 0.76 / 4, keyH = body.height() * 0.45 / 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(display.left() + col * keyW + 3, body.top() + body.height() * 0.42 + row * keyH + 3,
                              keyW - 6, keyH - 6));
    p.setPen(QColor(40, 60, 110));
    QFont title = p.font();
    title.setPointSize(13);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, body.bottom() + 6, size.width(), 30), Qt::AlignCenter, QStringLiteral("Misuratori Fiscali"));
    return pixmap;
}

} // namespace

TAboutForm::TAboutForm(QWidget *parent)
    // A frameless dialog rather than a splash-screen window: the latter is
    // never the active modal window, so nothing could act on it while it runs.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("Caricamento in corso"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(420, 300);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(splashPicture(QSize(400, 240)));
    layout->addWidget(picture, 1);
    Label1 = new QLabel(QStringLiteral("Caricamento in corso del software..."));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Label1->setText(QStringLiteral("Caricamento in corso di Misuratori Fiscali....... attendere........."));
    });
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setSingleShot(true);
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &QDialog::accept);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Timer1->start();
    Timer2->start();
}

void TAboutForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The frame of three pixels in the colour of an active title bar.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

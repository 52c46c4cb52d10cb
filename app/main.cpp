#include <QApplication>
#include <QLabel>

// Until the shell lands, the program opens a placeholder window.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Software: Assistenza tecnica sui Misurazioni Fiscali"));
    label.setWindowTitle(QStringLiteral("centroservizi"));
    label.setMinimumSize(480, 120);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    return app.exec();
}

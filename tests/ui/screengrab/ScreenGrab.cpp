// wrenfold-screengrab FILE.png: saves the whole X screen as a PNG, for `make demo` and the
// end-to-end runs under Xvfb (no image tools needed on the machine).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wrenfold-screengrab FILE.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "wrenfold-screengrab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "wrenfold-screengrab: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}

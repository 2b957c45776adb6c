// The yardstick for the panel's start-up: a bare Qt window with one button, started the same way.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(796, 629);
    auto* button = new QPushButton(QStringLiteral("ON"), &window);
    button->setGeometry(14, 93, 34, 25);
    window.show();
    if (!qEnvironmentVariableIsEmpty("TARVO_EXIT_WHEN_SHOWN")) {
        QTimer::singleShot(0, &app, [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}

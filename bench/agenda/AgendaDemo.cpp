// Shows the agenda with a week of reservations across five materials and saves a picture of
// every view: agenda-demo [folder] [font point size]. Run under xvfb-run (or offscreen).
#include "AgendaSample.h"
#include "platform/agenda/AgendaTexts.h"
#include "platform/agenda/AgendaWidget.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTimer>

using namespace kv::agenda;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    AgendaTexts::applyMaterialTexts();
    AgendaWidget w;
    if (argc > 2) {
        QFont f = w.font();
        f.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
        w.setFont(f);
    }
    const QDate today = QDate::currentDate();
    // dayOfWeek runs 1 to 7 from Monday; a Thursday (4) moves back 3 days.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    sample::fill(*w.store(), 5, monday, 7, 60);
    // A span over the weekend and a long meeting.
    AgendaEvent camp;
    camp.key = 1000;
    camp.resourceId = 5;
    camp.caption = QStringLiteral("Campamento de verano");
    camp.start = QDateTime(monday.addDays(5), QTime(10, 0));
    // Starting Saturday at 10:00, 30 hours end on Sunday at 16:00.
    camp.durationSecs = 30 * 3600;
    w.store()->postEvent(camp);
    // Captures the widget by reference. The resource name is added to the caption only when events
    // are not grouped.
    w.setDisplayTextProvider([&w](const AgendaEvent &ev) {
        return w.isGrouped() ? ev.caption
                             : ev.caption + QStringLiteral(" (") +
                                   w.store()->resourceName(ev.resourceId) + QLatin1Char(')');
    });
    w.resize(1280, 800);
    w.selectDay(today);
    w.show();
    w.setTimeSelection(QDateTime(today, QTime(10, 0)), QDateTime(today, QTime(11, 30)), 2);
    w.selectEvent(3);

    struct Shot {
        AgendaViewKind view;
        bool grouped;
        const char *name;
    };
    const Shot shots[] = {{AgendaViewKind::Day, true, "day"},
                          {AgendaViewKind::Week, true, "week"},
                          {AgendaViewKind::Week, false, "week-ungrouped"},
                          {AgendaViewKind::Month, true, "month"},
                          {AgendaViewKind::Month, false, "month-ungrouped"},
                          {AgendaViewKind::Year, true, "year"},
                          {AgendaViewKind::TimeGrid, true, "timegrid"},
                          {AgendaViewKind::Day, false, "day-ungrouped"}};
    // The 300 ms delay lets the shown window settle first. Each shot sets the view and grouping,
    // processes events and grabs the widget, and quit follows the last one.
    QTimer::singleShot(300, &app, [&] {
        for (const Shot &s : shots) {
            w.setView(s.view);
            w.setGroupByResource(s.grouped);
            QApplication::processEvents();
            w.grab().save(QDir(folder).filePath(QStringLiteral("agenda-%1.png").arg(s.name)));
        }
        app.quit();
    });
    return app.exec();
}

// How the program list copes with a large provider account: a generated
// catalogue of LIVE channels in 200 categories and a film category of FILMS
// films, then, each RUNS times,
//   - parsing the answers (done on the thread pool in the program),
//   - loading the account into the dock once its answers are parsed, until
//     the tree has been laid out and painted with the account open,
//   - opening the film category once its answer is parsed, until painted;
// and, once, the whole film list the filter has fetched: WHOLE films in two
// categories made by the provider API test server,
//   - from the request to the films grouped by category (download and
//     parsing on the thread pool), with the longest the GUI thread went
//     without answering meanwhile,
//   - the account with them into the dock (the tree rebuilt), until painted,
//   - a filter typed over it, until painted.
// Needs a display: tests/bench/accounts.sh runs it on an Xvfb of its own.
//
//   build/tests/bench/bench_accounts [-l LIVE] [-f FILMS] [-r RUNS] [-w WHOLE]

#include "programlist.h"
#include "programlist_model.h"
#include "providerapi.h"
#include "providerapiserver.h"
#include "providerclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void showNow(QWidget* widget)
{
    QCoreApplication::processEvents();
    widget->repaint();
    QCoreApplication::processEvents();
}

// Answers the way panels send them: numbers and strings mixed.
// A dock of the size the benchmarks measure, on screen.
void showDock(ProgramList& list)
{
    list.resize(400, 800);
    list.show();
    showNow(&list);
}

// The account the benchmarks show.
ProviderAccountView benchAccount(const QUrl& server)
{
    ProviderAccountView view;
    view.id = "bench";
    view.name = "Bench account";
    view.access.server = server;
    view.access.user = "user";
    view.access.password = "secret";
    return view;
}

QByteArray liveAnswer(int count)
{
    QJsonArray streams;
    for (int n = 0; n < count; ++n)
        streams.append(QJsonObject{{"num", n + 1},
                                   {"name", QString("Channel %1 HD").arg(n)},
                                   {"stream_type", "live"},
                                   {"stream_id", 100000 + n},
                                   {"stream_icon", QString("http://127.0.0.1:9/logo/%1.png").arg(n)},
                                   {"epg_channel_id", QString("ch%1.example").arg(n)},
                                   {"category_id", QString::number(1 + n % 200)},
                                   {"tv_archive", n % 3 == 0 ? 1 : 0},
                                   {"tv_archive_duration", n % 3 == 0 ? "3" : "0"}});
    return QJsonDocument(streams).toJson(QJsonDocument::Compact);
}

QByteArray filmAnswer(int count)
{
    QJsonArray films;
    for (int n = 0; n < count; ++n)
        films.append(QJsonObject{{"num", n + 1},
                                 {"name", QString("Film number %1").arg(n)},
                                 {"stream_type", "movie"},
                                 {"stream_id", 500000 + n},
                                 {"stream_icon", QString("http://127.0.0.1:9/cover/%1.jpg").arg(n)},
                                 {"rating", QString::number(1 + n % 9) + ".5"},
                                 {"year", QString::number(1960 + n % 60)},
                                 {"category_id", "900"},
                                 {"container_extension", n % 2 ? "mkv" : "mp4"}});
    return QJsonDocument(films).toJson(QJsonDocument::Compact);
}

// The whole film list, as the filter has it fetched.
bool wholeFilmList(ProviderApi::Catalogue catalogue, int films)
{
    ProviderApiServer server;
    QString error;
    if (!server.start("normal", QString(), {"--films", QString::number(films)}, &error)) {
        out << "the provider API test server does not start: " << error << "\n";
        return false;
    }
    ProviderClient client;
    client.setAccount(server.address(), ProviderApiServer::kUser, ProviderApiServer::kPassword);
    // The GUI thread's longest silence, seen by a timer that wants to run
    // every 5 ms.
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
    });
    QSignalSpy done(&client, &ProviderClient::allFilmsFinished);
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start(5);
    client.fetchAllFilms();
    if (!done.wait(120000)) {
        out << "the whole film list did not come\n";
        return false;
    }
    const double fetched = timer.nsecsElapsed() / 1e6;
    tick.stop();
    const auto byCategory = done.first().first().value<QHash<QString, QList<ProviderApi::Entry>>>();
    int count = 0;
    for (const auto& list : byCategory)
        count += list.size();
    // The built-in fixture's four films come along.
    if (count != films + 4) {
        out << "the whole film list has " << count << " films: wrong\n";
        return false;
    }
    catalogue.filmCategories = {{"10", "Drama"}, {"11", "Comedy"}};

    QTemporaryDir data;
    ProgramList list(nullptr, data.path());
    showDock(list);
    ProgramListModel* model = list.programModel();
    ProviderAccountView view = benchAccount(server.address());
    view.catalogue = catalogue;
    model->setAccounts({view});
    const QModelIndex account = model->index(ProgramListModel::GroupCount, 0);
    list.expand(account);
    list.expand(model->index(1, 0, account));
    showNow(&list);

    view.films = byCategory;
    view.allFilms = true;
    timer.start();
    model->setAccounts({view});
    showNow(&list);
    const double rebuilt = timer.nsecsElapsed() / 1e6;

    timer.start();
    model->setFilter("film 1234");
    showNow(&list);
    const double filtered = timer.nsecsElapsed() / 1e6;
    if (!model->index(0, 0, model->index(0, 0, model->index(ProgramListModel::GroupCount, 0))).isValid()) {
        out << "the filter finds no film: wrong\n";
        return false;
    }
    out << QString("whole film list of %1 (HTTP, thread pool):  %2 ms, the GUI thread silent %3 ms at most\n")
               .arg(films)
               .arg(fetched, 0, 'f', 1)
               .arg(longest);
    out << QString("account with them into the dock, painted: %1 ms\n").arg(rebuilt, 0, 'f', 1);
    out << QString("a filter typed over them, painted:        %1 ms\n").arg(filtered, 0, 'f', 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    int live = 50000;
    int films = 10000;
    int runs = 5;
    int whole = 20000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == "-l")
            live = args.at(i + 1).toInt();
        else if (args.at(i) == "-f")
            films = args.at(i + 1).toInt();
        else if (args.at(i) == "-r")
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == "-w")
            whole = args.at(i + 1).toInt();
    }

    ProviderApi::Catalogue catalogue;
    for (int c = 1; c <= 200; ++c)
        catalogue.liveCategories.append(
            ProviderApi::Category{QString::number(c), QString("Category %1").arg(c, 3, 10, QChar('0'))});
    catalogue.filmCategories.append(ProviderApi::Category{"900", "All films"});
    const QByteArray liveBody = liveAnswer(live);
    const QByteArray filmBody = filmAnswer(films);
    out << "account: " << live << " live channels in 200 categories (" << liveBody.size() / 1024
        << " KiB), a film category of " << films << " (" << filmBody.size() / 1024 << " KiB); " << runs
        << " runs, medians\n";

    QVector<double> parseLive, parseFilms, load, open;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        QString error;
        QList<ProviderApi::Entry> filmEntries;
        timer.start();
        catalogue.liveStreams.clear();
        ProviderApi::parseEntries(liveBody, ProviderApi::Kind::Live, &catalogue.liveStreams, &error);
        parseLive << timer.nsecsElapsed() / 1e6;
        timer.start();
        ProviderApi::parseEntries(filmBody, ProviderApi::Kind::Film, &filmEntries, &error);
        parseFilms << timer.nsecsElapsed() / 1e6;
        if (catalogue.liveStreams.size() != live || filmEntries.size() != films) {
            out << "parsed " << catalogue.liveStreams.size() << " channels and " << filmEntries.size()
                << " films: wrong\n";
            return 1;
        }

        QTemporaryDir data;
        ProgramList list(nullptr, data.path());
        showDock(list);
        ProgramListModel* model = list.programModel();
        ProviderAccountView view = benchAccount(QUrl("http://127.0.0.1:9"));
        view.catalogue = catalogue;

        // The answers are in: to the account shown, open, with its first
        // category open.
        timer.start();
        model->setAccounts({view});
        const QModelIndex account = model->index(ProgramListModel::GroupCount, 0);
        list.expand(account);
        const QModelIndex liveSection = model->index(0, 0, account);
        list.expand(liveSection);
        list.expand(model->index(0, 0, liveSection));
        list.scrollTo(model->index(0, 0, liveSection));
        showNow(&list);
        load << timer.nsecsElapsed() / 1e6;
        if (model->rowCount(liveSection) != 200) {
            out << "the account shows " << model->rowCount(liveSection) << " categories: wrong\n";
            return 1;
        }

        // The film category's answer is in: to its films shown.
        const QModelIndex filmSection = model->index(1, 0, account);
        const QModelIndex category = model->index(0, 0, filmSection);
        list.expand(filmSection);
        list.expand(category);
        showNow(&list);
        timer.start();
        model->addFilms("bench", "900", filmEntries);
        list.scrollTo(model->index(0, 0, category));
        showNow(&list);
        open << timer.nsecsElapsed() / 1e6;
        if (model->rowCount(category) != films) {
            out << "the category shows " << model->rowCount(category) << " films: wrong\n";
            return 1;
        }
    }
    out << QString("parsing the live channels (thread pool):  %1 ms\n").arg(median(parseLive), 0, 'f', 1);
    out << QString("parsing the films (thread pool):          %1 ms\n").arg(median(parseFilms), 0, 'f', 1);
    out << QString("account into the dock, painted:           %1 ms (goal 1000)\n").arg(median(load), 0, 'f', 1);
    out << QString("film category opened, painted:            %1 ms (goal 100)\n").arg(median(open), 0, 'f', 1);
    return whole > 0 && !wholeFilmList(catalogue, whole) ? 1 : 0;
}

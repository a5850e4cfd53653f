/*
 * Turns the provider accounts' catalogues into one flat vector of numbered nodes, linked by parent
 * and child numbers, with the playable entries kept apart in m_items. rebuild() makes it afresh
 * from the views and ends by filtering; addFilms() and addEpisodes() later append the contents of
 * a folder that was opened. Numbers hold until the next rebuild, so path() and nodeAt() carry a
 * place across it by keys. Only filter() fills shown and row, so it has to run again after nodes
 * are appended. m_byUrl leads from an address back to its node for nextEpisode() and filmOf().
 */
#include "programlist_accounts.h"

#include <algorithm>

using namespace ProviderApi;

namespace {

// Leaves are the nodes that hold an entry of m_items. They have no children, so filterNode()
// decides them by name alone.
bool isLeaf(ProviderTree::NodeType type)
{
    return type == ProviderTree::Channel || type == ProviderTree::Film || type == ProviderTree::Episode;
}

} // namespace

int ProviderTree::accountPosition(const QString& id) const
{
    for (int i = 0; i < m_views.size(); ++i)
        if (m_views.at(i).id == id)
            return i;
    return -1;
}

// The parent has to be in m_nodes already, since it is given the new number here. Appending may
// move the vector, so a Node reference taken before a call must not be used after it.
int ProviderTree::addNode(Node node)
{
    // Leaves and series are the names the filter compares. Sections, categories and seasons show
    // through their contents, so theirs stay unfolded.
    if (isLeaf(node.type) || node.type == Series)
        node.folded = node.name.toCaseFolded();
    const int number = m_nodes.size();
    if (node.parent >= 0)
        m_nodes[node.parent].children.append(number);
    m_nodes.append(std::move(node));
    return number;
}

void ProviderTree::rebuild(const QList<ProviderAccountView>& views)
{
    m_views = views;
    m_nodes.clear();
    m_items.clear();
    m_accountNodes.clear();
    m_byUrl.clear();
    for (int account = 0; account < m_views.size(); ++account) {
        const ProviderAccountView& view = m_views.at(account);
        Node top;
        top.type = Account;
        top.account = account;
        top.name = view.name;
        top.key = QStringLiteral("a:") + view.id;
        top.id = view.id;
        // Appended in step with m_views, so an account has the same position in both; findFolder()
        // relies on that.
        m_accountNodes.append(addNode(top));
        addEntryChildren(m_accountNodes.last(), account, view);
    }
    // The new nodes have empty shown lists, so the filter in force is applied again.
    filter(m_filter);
}

// Makes the sections in the fixed order live, films, series. findFolder() takes the film and
// series sections by their positions 1 and 2 among the account's children, so a change of order
// here needs one there.
void ProviderTree::addEntryChildren(int parent, int account, const ProviderAccountView& view)
{
    const Catalogue& catalogue = view.catalogue;
    const auto section = [&](SectionKind kind, const QString& name, const char* key) {
        Node node;
        node.type = Section;
        node.parent = parent;
        node.account = account;
        node.name = name;
        node.key = QLatin1String(key);
        node.section = kind;
        return addNode(node);
    };
    // Categories in the server's order; entries of a category it did not
    // list go under one of their own at the end.
    const auto categories = [&](int sectionNode, SectionKind kind, const QList<ProviderApi::Category>& list,
                                QHash<QString, int>* byId) {
        for (const ProviderApi::Category& category : list) {
            // A category listed twice keeps its first node; nodeAt() could not tell two siblings
            // with one key apart.
            if (byId->contains(category.id))
                continue;
            Node node;
            node.type = Category;
            node.parent = sectionNode;
            node.account = account;
            node.name = category.name;
            node.key = QStringLiteral("c:") + category.id;
            node.id = category.id;
            node.section = kind;
            // A film category not opened yet stays unloaded, which addFilms() checks before it
            // takes the films. Live and series categories get their entries during the rebuild.
            node.loaded = kind != FilmSection || view.allFilms || view.films.contains(category.id);
            byId->insert(category.id, addNode(node));
        }
    };
    // The current section's category for unlisted entries, made when first needed. It goes back to
    // -1 before the next section, or that section's entries would land in this one's.
    int other = -1;
    const auto categoryOf = [&](int sectionNode, SectionKind kind, const QHash<QString, int>& byId,
                                const QString& id) {
        const int known = byId.value(id, -1);
        if (known >= 0)
            return known;
        if (other < 0) {
            Node node;
            node.type = Category;
            node.parent = sectionNode;
            node.account = account;
            node.name = m_names.otherCategory;
            node.key = QStringLiteral("c:");
            node.section = kind;
            other = addNode(node);
        }
        return other;
    };

    // Live: the channel entries as the catalogue makes them, one node each.
    const int live = section(LiveSection, m_names.live, "live");
    QHash<QString, int> liveCategories;
    categories(live, LiveSection, catalogue.liveCategories, &liveCategories);
    const QList<ProgramListItem> channels = ProviderCatalogue::liveItems(catalogue, view.access, m_names.otherCategory);
    m_items.reserve(m_items.size() + channels.size());
    // Item i belongs to stream i: one index walks both lists, so liveItems() has to keep the order
    // and count of liveStreams.
    for (int i = 0; i < channels.size(); ++i) {
        const Entry& stream = catalogue.liveStreams.at(i);
        Node node;
        node.type = Channel;
        node.parent = categoryOf(live, LiveSection, liveCategories, stream.categoryId);
        node.account = account;
        node.name = stream.name;
        node.key = stream.id;
        node.id = stream.id;
        node.item = m_items.size();
        m_items.append(channels.at(i));
        m_byUrl.insert(channels.at(i).url, addNode(node));
    }

    other = -1;
    const int films = section(FilmSection, m_names.films, "films");
    QHash<QString, int> filmCategories;
    categories(films, FilmSection, catalogue.filmCategories, &filmCategories);
    // The hash gives the categories in no fixed order, which does not disturb the order shown:
    // that comes from the children lists.
    for (int category : qAsConst(filmCategories))
        if (m_nodes.at(category).loaded)
            makeFilms(category, view.films.value(m_nodes.at(category).id));
    if (view.allFilms) {
        QStringList unlisted;
        for (auto it = view.films.constBegin(); it != view.films.constEnd(); ++it)
            if (!filmCategories.contains(it.key()) && !it.value().isEmpty())
                unlisted.append(it.key());
        // In a stable order: the hash has none.
        std::sort(unlisted.begin(), unlisted.end());
        // Gathered first, so that the category for unlisted films is made only when there is a
        // film to put in it.
        QList<Entry> elsewhere;
        for (const QString& id : qAsConst(unlisted))
            elsewhere += view.films.value(id);
        if (!elsewhere.isEmpty())
            makeFilms(categoryOf(films, FilmSection, filmCategories, QString()), elsewhere);
    }

    other = -1;
    const int series = section(SeriesSection, m_names.series, "series");
    QHash<QString, int> seriesCategories;
    categories(series, SeriesSection, catalogue.seriesCategories, &seriesCategories);
    for (const Entry& entry : catalogue.series) {
        Node node;
        node.type = Series;
        node.parent = categoryOf(series, SeriesSection, seriesCategories, entry.categoryId);
        node.account = account;
        node.name = entry.name;
        node.key = entry.id;
        node.id = entry.id;
        // An entry with an empty list counts as loaded too: the series was opened and has no
        // episodes.
        node.loaded = view.episodes.contains(entry.id);
        QStringList detail;
        if (!entry.year.isEmpty())
            detail << m_names.yearFormat.arg(entry.year);
        if (!entry.rating.isEmpty())
            detail << m_names.ratingFormat.arg(entry.rating);
        node.detail = detail.join(QLatin1Char('\n'));
        const int number = addNode(node);
        if (m_nodes.at(number).loaded)
            makeEpisodes(number, view.episodes.value(entry.id));
    }
}

void ProviderTree::makeFilms(int category, const QList<Entry>& films)
{
    const Node& at = m_nodes.at(category);
    const ProviderAccountView& view = m_views.at(at.account);
    // Name and account are copied because at points into m_nodes, which the reserve and the
    // appends below can move. view points into m_views, which is not touched here.
    const QString group = at.name;
    const int account = at.account;
    m_items.reserve(m_items.size() + films.size());
    m_nodes.reserve(m_nodes.size() + films.size());
    for (const Entry& film : films) {
        Node node;
        node.type = Film;
        node.parent = category;
        node.account = account;
        node.name = film.name;
        node.key = film.id;
        node.id = film.id;
        QStringList detail;
        if (!film.year.isEmpty())
            detail << m_names.yearFormat.arg(film.year);
        if (!film.rating.isEmpty())
            detail << m_names.ratingFormat.arg(film.rating);
        node.detail = detail.join(QLatin1Char('\n'));
        node.item = m_items.size();
        m_items.append(ProviderCatalogue::filmItem(film, view.access, group));
        m_byUrl.insert(m_items.last().url, addNode(node));
    }
}

// Makes a season's node when its number first turns up, so seasons and episodes keep the order
// given and are not sorted. Episodes of seasons 2, 2, 1 give two season nodes, season 2 first.
void ProviderTree::makeEpisodes(int series, const QList<ProviderApi::Episode>& episodes)
{
    const ProviderAccountView& view = m_views.at(m_nodes.at(series).account);
    const QString group = m_nodes.at(series).name;
    const int account = m_nodes.at(series).account;
    QHash<int, int> seasons;
    for (const ProviderApi::Episode& episode : episodes) {
        auto season = seasons.find(episode.season);
        if (season == seasons.end()) {
            Node node;
            node.type = Season;
            node.parent = series;
            node.account = account;
            node.name = m_names.seasonFormat.arg(episode.season);
            node.key = QStringLiteral("s:") + QString::number(episode.season);
            season = seasons.insert(episode.season, addNode(node));
        }
        Node node;
        node.type = Episode;
        node.parent = *season;
        node.account = account;
        node.name = episode.title.isEmpty() ? m_names.episodeFormat.arg(episode.number) : episode.title;
        node.key = episode.id;
        node.id = episode.id;
        node.item = m_items.size();
        m_items.append(ProviderCatalogue::episodeItem(episode, view.access, group));
        // The item takes the node's name, so an episode without a title plays under the numbered
        // name that the tree shows.
        m_items.last().name = node.name;
        m_byUrl.insert(m_items.last().url, addNode(node));
    }
}

// A category is looked for below the film section only, so a live category with the same id is not
// found. A series is looked for in each category of its section, the one for unlisted entries
// included.
int ProviderTree::findFolder(const QString& accountId, NodeType type, const QString& id) const
{
    const int account = accountPosition(accountId);
    if (account < 0)
        return -1;
    const int section = type == Series ? 2 : 1;
    const Node& top = m_nodes.at(m_accountNodes.at(account));
    if (top.children.size() <= section)
        return -1;
    for (int category : m_nodes.at(top.children.at(section)).children) {
        if (type == Category && m_nodes.at(category).id == id)
            return category;
        if (type == Series)
            for (int series : m_nodes.at(category).children)
                if (m_nodes.at(series).id == id)
                    return series;
    }
    return -1;
}

int ProviderTree::addFilms(const QString& accountId, const QString& categoryId, const QList<Entry>& films)
{
    const int category = findFolder(accountId, Category, categoryId);
    // A category already loaded gives -1 as well, so a second answer cannot add the same films
    // twice.
    if (category < 0 || m_nodes.at(category).loaded)
        return -1;
    // The view takes the films too, so that views() and the nodes agree.
    m_views[m_nodes.at(category).account].films.insert(categoryId, films);
    m_nodes[category].loaded = true;
    m_nodes[category].loading = false;
    // The new nodes have row -1 and stand in no shown list until filter() runs.
    makeFilms(category, films);
    return category;
}

// Follows the rules of addFilms(): -1 for a series that is unknown or already loaded, and the new
// nodes stay hidden until filter() runs.
int ProviderTree::addEpisodes(const QString& accountId, const QString& seriesId,
                              const QList<ProviderApi::Episode>& episodes)
{
    const int series = findFolder(accountId, Series, seriesId);
    if (series < 0 || m_nodes.at(series).loaded)
        return -1;
    m_views[m_nodes.at(series).account].episodes.insert(seriesId, episodes);
    m_nodes[series].loaded = true;
    m_nodes[series].loading = false;
    makeEpisodes(series, episodes);
    return series;
}

// Sets the rows of everything below the node; its own row is left to the caller. The reference
// stays good through the recursion because no node is added.
void ProviderTree::showAll(int number)
{
    Node& node = m_nodes[number];
    node.shown = node.children;
    for (int row = 0; row < node.shown.size(); ++row) {
        m_nodes[node.shown.at(row)].row = row;
        showAll(node.shown.at(row));
    }
}

// Returns whether the node shows, and sets shown and row below it. The node's own row is set by
// whoever called, which knows its place among the siblings.
bool ProviderTree::filterNode(int number, bool everything)
{
    if (everything) {
        showAll(number);
        return true;
    }
    const NodeType type = m_nodes.at(number).type;
    if (isLeaf(type))
        return m_nodes.at(number).folded.contains(m_filter);
    // When the series' name does not match, its episodes decide; a series not opened yet has none
    // and is hidden.
    if (type == Series && m_nodes.at(number).folded.contains(m_filter)) {
        showAll(number);
        return true;
    }
    QVector<int> shown;
    // With children 10, 11 and 12, of which 11 fails, shown becomes 10, 12 and the rows 0, -1, 1.
    // A film category that is not loaded has no children, so a filter hides it.
    const QVector<int> children = m_nodes.at(number).children;
    for (int child : children) {
        if (filterNode(child, false)) {
            m_nodes[child].row = shown.size();
            shown.append(child);
        } else {
            m_nodes[child].row = -1;
        }
    }
    const bool visible = !shown.isEmpty();
    m_nodes[number].shown = std::move(shown);
    return visible;
}

// The text is compared with folded names, so the caller has to fold it. It is kept for rebuild()
// to apply again. The result for an account is ignored, which is why one without a match still
// shows.
void ProviderTree::filter(const QString& folded)
{
    m_filter = folded;
    for (int row = 0; row < m_accountNodes.size(); ++row) {
        const int account = m_accountNodes.at(row);
        m_nodes[account].row = row;
        filterNode(account, m_filter.isEmpty());
    }
}

QStringList ProviderTree::path(int number) const
{
    QStringList keys;
    for (int at = number; at >= 0; at = m_nodes.at(at).parent)
        keys.prepend(m_nodes.at(at).key);
    return keys;
}

// Follows one key per level: a path "a:7", "films", "c:12", "345" goes from account 7 to its
// films, category 12 and film 345. A key that is missing at some level gives -1, not the nearest
// folder.
int ProviderTree::nodeAt(const QStringList& path) const
{
    if (path.isEmpty())
        return -1;
    int at = -1;
    for (int account : m_accountNodes)
        if (m_nodes.at(account).key == path.first())
            at = account;
    for (int level = 1; at >= 0 && level < path.size(); ++level) {
        int found = -1;
        for (int child : m_nodes.at(at).children) {
            if (m_nodes.at(child).key == path.at(level)) {
                found = child;
                break;
            }
        }
        at = found;
    }
    return at;
}

// Goes by the order of the nodes, not by episode numbers. After the last episode of the last
// season it returns false and leaves next untouched.
bool ProviderTree::nextEpisode(const QString& url, ProgramListItem* next) const
{
    const int episode = m_byUrl.value(url, -1);
    if (episode < 0 || m_nodes.at(episode).type != Episode)
        return false;
    const int season = m_nodes.at(episode).parent;
    const QVector<int>& inSeason = m_nodes.at(season).children;
    const int at = inSeason.indexOf(episode);
    if (at + 1 < inSeason.size()) {
        *next = item(inSeason.at(at + 1));
        return true;
    }
    const QVector<int>& seasons = m_nodes.at(m_nodes.at(season).parent).children;
    for (int later = seasons.indexOf(season) + 1; later < seasons.size(); ++later) {
        if (!m_nodes.at(seasons.at(later)).children.isEmpty()) {
            *next = item(m_nodes.at(seasons.at(later)).children.first());
            return true;
        }
    }
    return false;
}

// m_byUrl holds channels and episodes as well, so the type is checked. On false both outputs stay
// as they were.
bool ProviderTree::filmOf(const QString& url, QString* accountId, QString* filmId) const
{
    const int film = m_byUrl.value(url, -1);
    if (film < 0 || m_nodes.at(film).type != Film)
        return false;
    *accountId = m_views.at(m_nodes.at(film).account).id;
    *filmId = m_nodes.at(film).id;
    return true;
}

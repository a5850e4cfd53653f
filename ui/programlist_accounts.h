#pragma once

#include "programlist_item.h"
#include "providerapi.h"
#include "providercatalogue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// What the program list knows of one provider account: its catalogue and
// whatever was opened of it so far (the films of a category, the episodes
// of a series come when first opened).
struct ProviderAccountView {
    QString id;
    QString name;
    ProviderCatalogue::Access access;
    ProviderApi::Catalogue catalogue;
    QHash<QString, QList<ProviderApi::Entry>> films;      // by category id
    // films holds the account's whole film list: every category is loaded,
    // and films of a category the server does not list go under "Other".
    bool allFilms = false;
    QHash<QString, QList<ProviderApi::Episode>> episodes; // by series id
};

// The accounts as a tree of nodes, below the program list's fixed groups:
// account → Live / Films / Series → category → channel, film or series,
// and a series → season → episode. Nodes are kept in one vector and named
// by their number there; a rebuild makes new numbers, adding films or
// episodes appends. No model or view code: ProgramListModel turns the
// nodes into rows.
class ProviderTree
{
public:
    enum NodeType { Account, Section, Category, Channel, Film, Series, Season, Episode };
    enum SectionKind { LiveSection, FilmSection, SeriesSection };

    struct Node {
        NodeType type = Account;
        int parent = -1;
        int account = 0; // position in views()
        QString name;
        QString folded; // name, case-folded, for the filter
        // Unique among the node's siblings and stable over a rebuild.
        QString key;
        QString id;      // category, channel, film or series id
        int section = -1; // SectionKind for sections and categories
        QVector<int> children;
        QVector<int> shown; // the children that pass the filter
        int row = -1;       // place among the parent's shown children; -1 hidden
        int item = -1;      // playable nodes: position in items()
        QString detail;     // films and series: year and rating, for the tooltip
        bool loaded = true; // film categories and series: their contents are here
        bool loading = false;
    };

    // Names the sections and seasons are shown under (translated by the caller).
    struct Names {
        QString live;
        QString films;
        QString series;
        QString seasonFormat; // "%1": the season's number
        QString otherCategory;
        QString yearFormat;    // "%1": a film's or series' year
        QString ratingFormat;  // "%1": its rating
        QString episodeFormat; // "%1": the number of an episode without a title
    };
    void setNames(const Names& names) { m_names = names; }

    const QList<ProviderAccountView>& views() const { return m_views; }
    // The account's position in views(), -1 when unknown.
    int accountPosition(const QString& id) const;

    // Replaces every node from the views (accounts in this order).
    void rebuild(const QList<ProviderAccountView>& views);
    // Keeps the films of an opened category (or the episodes of an opened
    // series) and makes their nodes. Returns the category's (series')
    // node, or -1 when it is not in the tree.
    int addFilms(const QString& accountId, const QString& categoryId, const QList<ProviderApi::Entry>& films);
    int addEpisodes(const QString& accountId, const QString& seriesId, const QList<ProviderApi::Episode>& episodes);
    // The node of a film category or series, -1 when none.
    int findFolder(const QString& accountId, NodeType type, const QString& id) const;

    // Sets shown and row of every node for a case-folded filter (empty:
    // everything shows). A leaf shows when its name holds the filter; a
    // series when its name or an episode's does (all of it when its name
    // does); a folder when something in it shows, or, without a filter,
    // always. Accounts always show.
    void filter(const QString& folded);

    const QVector<Node>& nodes() const { return m_nodes; }
    const Node& node(int number) const { return m_nodes.at(number); }
    void setLoading(int number, bool loading) { m_nodes[number].loading = loading; }
    const QVector<int>& accounts() const { return m_accountNodes; }
    const ProgramListItem& item(int number) const { return m_items.at(m_nodes.at(number).item); }
    bool isPlayable(int number) const { return m_nodes.at(number).item >= 0; }

    // The keys from the account down to the node, for finding it again
    // after a rebuild; and the node such keys lead to now (-1: gone).
    QStringList path(int number) const;
    int nodeAt(const QStringList& path) const;

    // The episode after the one with this address in its series (the next
    // season's first after a season's last), when it is known.
    bool nextEpisode(const QString& url, ProgramListItem* next) const;
    // The film with this address: its account and id.
    bool filmOf(const QString& url, QString* accountId, QString* filmId) const;

private:
    int addNode(Node node);
    void addEntryChildren(int parent, int account, const ProviderAccountView& view);
    void makeFilms(int category, const QList<ProviderApi::Entry>& films);
    void makeEpisodes(int series, const QList<ProviderApi::Episode>& episodes);
    bool filterNode(int number, bool everything);
    void showAll(int number);

    Names m_names;
    QList<ProviderAccountView> m_views;
    QVector<Node> m_nodes;
    QVector<ProgramListItem> m_items;
    QVector<int> m_accountNodes;
    QString m_filter;
    // Playable addresses and their nodes (the newest node for an address).
    QHash<QString, int> m_byUrl;
};

#include "zek/base/search_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

// Records are ints allocated by the store callback.
struct Log {
    int stores = 0;
    int releases = 0;
    std::vector<int> visited;
    int stopAt = -1; // the visit that returns 7 (0-based), or -1
};

int compareInts(const void* stored, const void* key, void*) {
    int a = *static_cast<const int*>(stored), b = *static_cast<const int*>(key);
    return (a > b) - (a < b);
}

void* storeInt(const void* key, void* context) {
    static_cast<Log*>(context)->stores++;
    int* r = static_cast<int*>(allocBlock(sizeof(int)));
    *r = *static_cast<const int*>(key);
    return r;
}

void releaseInt(void* record, void* context) {
    static_cast<Log*>(context)->releases++;
    deallocBlock(record);
}

int visitInt(void* record, void* context) {
    auto* log = static_cast<Log*>(context);
    log->visited.push_back(*static_cast<int*>(record));
    return int(log->visited.size()) - 1 == log->stopAt ? 7 : 0;
}

// Red-black rules of the tree; returns the black height, -1 on a violation.
int blackHeight(const SearchTreeNode* n) {
    if (n == nullptr) return 1;
    bool red = n->record & 1;
    if (red && ((n->left && (n->left->record & 1)) || (n->right && (n->right->record & 1)))) return -1;
    int l = blackHeight(n->left), r = blackHeight(n->right);
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (red ? 0 : 1);
}

struct Kind {
    int kind;
    uint32_t perBlock, blockKB;
    const char* name;
};

const Kind kKinds[] = {{kSearchTreeRedBlack, 16, 4, "red-black, pooled"},
                       {kSearchTreeRedBlack, 0, 0, "red-black, single nodes"},
                       {kSearchTreeUnbalanced, 0, 0, "unbalanced"},
                       {kSearchTreeList, 8, 0, "list"}};

TEST(SearchTree, EveryKindCollectsDistinctRecordsInOrder) {
    std::mt19937 rng(3);
    for (const Kind& k : kKinds) {
        Log log;
        SearchTree* t =
            createSearchTree(k.kind, compareInts, storeInt, releaseInt, k.perBlock, k.blockKB, 0, 1, 0);
        ASSERT_NE(t, nullptr) << k.name;
        std::set<int> ref;
        for (int i = 0; i < 600; i++) {
            int key = int(rng() % 300);
            uint32_t before = getSearchTreeSize(t);
            SearchTreeNode* n = insertNodeIntoSearchTree(t, &key, &log);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(*static_cast<int*>(getBSTNodeData(t, n)), key);
            bool isNew = ref.insert(key).second;
            EXPECT_EQ(getSearchTreeSize(t), before + (isNew ? 1 : 0)) << k.name;
            // The same key again finds the same node, without storing.
            int stores = log.stores;
            EXPECT_EQ(insertNodeIntoSearchTree(t, &key, &log), n) << k.name;
            EXPECT_EQ(log.stores, stores);
        }
        EXPECT_EQ(log.stores, int(ref.size()));
        if (k.kind == kSearchTreeRedBlack) {
            EXPECT_GT(blackHeight(getSearchTreeRoot(t)), 0) << k.name;
            EXPECT_FALSE(getSearchTreeRoot(t)->record & 1);
        }
        for (int recursive : {0, 1}) {
            log.visited.clear();
            EXPECT_EQ(traverseSearchTree(t, visitInt, recursive, &log), 0);
            EXPECT_EQ(log.visited, std::vector<int>(ref.begin(), ref.end())) << k.name << recursive;
        }
        clearSearchTree(t, &log);
        EXPECT_EQ(getSearchTreeSize(t), 0u);
        EXPECT_EQ(getSearchTreeRoot(t), nullptr);
        EXPECT_EQ(log.releases, int(ref.size()));
        int key = 5; // a cleared tree takes records again
        ASSERT_NE(insertNodeIntoSearchTree(t, &key, &log), nullptr);
        EXPECT_EQ(destroySearchTree(t, &log), nullptr);
        EXPECT_EQ(log.releases, int(ref.size()) + 1);
    }
}

TEST(SearchTree, AStoppedTraversalRestoresTheTree) {
    for (const Kind& k : kKinds) {
        Log log;
        SearchTree* t =
            createSearchTree(k.kind, compareInts, storeInt, releaseInt, k.perBlock, k.blockKB, 0, 1, 0);
        for (int key : {50, 20, 80, 10, 30, 70, 90, 25, 60})
            insertNodeIntoSearchTree(t, &key, &log);
        for (int recursive : {0, 1}) {
            log.visited.clear();
            log.stopAt = 2;
            EXPECT_EQ(traverseSearchTree(t, visitInt, recursive, &log), 7) << k.name;
            EXPECT_EQ(log.visited, (std::vector<int>{10, 20, 25})) << k.name;
            log.visited.clear();
            log.stopAt = -1;
            EXPECT_EQ(traverseSearchTree(t, visitInt, recursive, &log), 0);
            EXPECT_EQ(log.visited, (std::vector<int>{10, 20, 25, 30, 50, 60, 70, 80, 90})) << k.name;
        }
        if (k.kind == kSearchTreeRedBlack) {
            EXPECT_GT(blackHeight(getSearchTreeRoot(t)), 0);
        }
        destroySearchTree(t, &log);
    }
}

TEST(SearchTree, ExhaustedPoolGivesNullWithoutStoring) {
    Log log;
    SearchTree* t = createSearchTree(kSearchTreeRedBlack, compareInts, storeInt, releaseInt, 4, 0, 5, 0, 1);
    ASSERT_NE(t, nullptr);
    for (int key = 0; key < 5; key++)
        ASSERT_NE(insertNodeIntoSearchTree(t, &key, &log), nullptr);
    int key = 99;
    EXPECT_EQ(insertNodeIntoSearchTree(t, &key, &log), nullptr);
    EXPECT_EQ(log.stores, 5);
    EXPECT_EQ(getSearchTreeSize(t), 5u);
    EXPECT_GT(blackHeight(getSearchTreeRoot(t)), 0);
    key = 3; // existing records are still found
    EXPECT_NE(insertNodeIntoSearchTree(t, &key, &log), nullptr);
    destroySearchTree(t, &log);
    EXPECT_EQ(log.releases, 5);
    EXPECT_EQ(getBSTNodeData(nullptr, nullptr), nullptr);
}

} // namespace

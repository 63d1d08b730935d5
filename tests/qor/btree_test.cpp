/*
 * Checks a weight-balanced tree, and the map built on it, against fixed shapes, standard
 * containers and counted comparisons. A node's weight is the number of nodes in its subtree, and
 * adding keeps the heavier side within ten times the lighter plus five. The helpers follow the raw
 * links, so a wrong link or weight shows even where the tree's own iteration would still work.
 * Removal returns the next node in order, which lets tests thin a tree while walking it. Large
 * trees are taken through to destruction, and the map tests look for stale answers from its lookup
 * cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "qor/btree.h"

namespace {

using Tree = qor::Btree<int>;
using Node = Tree::Node;

// A missing child weighs nothing, so callers need no null check of their own.
uint32_t weightOf(const Node* n) { return n ? n->weight : 0; }

// The 5 lets small subtrees lean: with one side empty the other may hold five nodes, and a sixth
// breaks the bound. With 15 on the lighter side the heavier may hold up to 155.
bool balanced(const Node* n)
{
    uint32_t l = weightOf(n->left), r = weightOf(n->right);
    return std::max(l, r) <= std::min(l, r) * 10 + 5;
}

// Walks the tree without recursion; checks parent links, exact weights and order.
struct Shape {
    std::vector<int> inOrder;
    int height = 0;
    bool weightsExact = true;
    bool parentsLinked = true;
    bool everyNodeBalanced = true;
};

// The key function turns a stored value into an int, so the same walk serves the plain tree and
// the map, whose values are pairs.
template <class N, class Key>
Shape inspect(const N* root, Key key)
{
    Shape shape;
    struct Frame {
        const N* node;
        int depth;
        bool expanded;
    };
    std::vector<Frame> stack;
    if (root) {
        // The root has to have no parent. The loop over the children below covers the parent links
        // of all other nodes.
        shape.parentsLinked = root->parent == nullptr;
        stack.push_back({root, 1, false});
    }
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const N* n = f.node;
        // A node comes off the stack twice. The second time its left subtree is done, so its key
        // is next in order.
        if (f.expanded) {
            shape.inOrder.push_back(key(n->value));
            continue;
        }
        shape.height = std::max(shape.height, f.depth);
        // The weight is recomputed from the children's stored weights. If that holds at each node,
        // then by induction from the leaves every weight is the true size of its subtree.
        if (n->weight != 1 + (n->left ? n->left->weight : 0) + (n->right ? n->right->weight : 0))
            shape.weightsExact = false;
        uint32_t l = n->left ? n->left->weight : 0, r = n->right ? n->right->weight : 0;
        if (std::max(l, r) > std::min(l, r) * 10 + 5)
            shape.everyNodeBalanced = false;
        for (const N* child : {n->left, n->right})
            if (child && child->parent != n)
                shape.parentsLinked = false;
        // Pushed in reverse, because the stack gives back the last one first: left subtree, the
        // node itself, right subtree. For 2 with children 1 and 3 the pushes are 3, 2, 1 and the
        // keys come out as 1, 2, 3.
        if (n->right)
            stack.push_back({n->right, f.depth + 1, false});
        stack.push_back({n, f.depth, true});
        if (n->left)
            stack.push_back({n->left, f.depth + 1, false});
    }
    return shape;
}

// In-order by an explicit stack, independent of getNext.
std::vector<Node*> nodesInOrder(Node* n)
{
    std::vector<Node*> result, stack;
    while (n || !stack.empty()) {
        // Goes down the left side and keeps the nodes passed. They wait on the stack until their
        // left subtrees are finished.
        for (; n; n = n->left)
            stack.push_back(n);
        n = stack.back();
        stack.pop_back();
        result.push_back(n);
        n = n->right;
    }
    return result;
}

Shape inspect(const Tree& tree)
{
    return inspect(tree.getRoot(), [](int v) { return v; });
}

// Uses the tree's own getFirst and getNext, in contrast to the walks above.
std::vector<int> iterate(const Tree& tree)
{
    std::vector<int> values;
    for (Node* n = tree.getFirst(); n; n = Tree::getNext(n))
        values.push_back(n->value);
    return values;
}

// Both ends are included, and a start above the end counts down: range(100, 1) gives 100, 99 and
// so on to 1. An empty range can't be asked for.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        v.push_back(i);
    return v;
}

TEST(Btree, EmptyTree)
{
    Tree tree;
    EXPECT_EQ(tree.getFirst(), nullptr);
    EXPECT_EQ(tree.findNode(1), nullptr);
    EXPECT_EQ(tree.size(), 0u);
}

TEST(Btree, SixAscendingStayAChainTheSeventhRebalances)
{
    Tree tree;
    for (int i = 1; i <= 6; ++i)
        tree.addElement(i);
    int expected = 1;
    // The counter ends one past the last value seen, so the 7 below also proves that the chain has
    // six nodes and not fewer.
    for (const Node* n = tree.getRoot(); n; n = n->right, ++expected) {
        EXPECT_EQ(n->value, expected);
        EXPECT_EQ(n->left, nullptr);
    }
    EXPECT_EQ(expected, 7);

    // Before this the root has 0 nodes on the left and 5 on the right, just within 0 * 10 + 5. The
    // seventh makes it 0 against 6, so 2 moves up to be the root, with 1 on its left and 3 to 7
    // still a chain on its right.
    tree.addElement(7);
    const Node* root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->value, 2);
    ASSERT_NE(root->left, nullptr);
    EXPECT_EQ(root->left->value, 1);
    EXPECT_EQ(root->left->weight, 1u);
    expected = 3;
    for (const Node* n = root->right; n; n = n->right, ++expected) {
        EXPECT_EQ(n->value, expected);
        EXPECT_EQ(n->left, nullptr);
    }
    EXPECT_EQ(expected, 8);
    Shape s = inspect(tree);
    EXPECT_TRUE(s.weightsExact);
    EXPECT_TRUE(s.parentsLinked);
}

TEST(Btree, HundredInOrderStaysWithinTheBalanceBound)
{
    // Counting down gives the mirror image: root 16 becomes 101 - 16 = 85, and the lighter side
    // changes from left to right. The sides then hold 15 and 84 nodes, which with the root make
    // 100.
    struct Case {
        int from, to, rootValue;
        uint32_t lighterSide;
    } cases[] = {{1, 100, 16, 15}, {100, 1, 85, 15}};
    for (const Case& c : cases) {
        Tree tree;
        for (int v : range(c.from, c.to)) {
            tree.addElement(v);
            // The shape is checked after each insertion, since a bound broken for a while could be
            // mended again by the hundredth.
            Shape s = inspect(tree);
            ASSERT_TRUE(s.everyNodeBalanced) << "after " << v;
            ASSERT_TRUE(s.weightsExact);
            ASSERT_TRUE(s.parentsLinked);
        }
        EXPECT_EQ(iterate(tree), range(1, 100));
        const Node* root = tree.getRoot();
        EXPECT_EQ(root->value, c.rootValue);
        EXPECT_EQ(root->weight, 100u);
        const Node* lighter = c.from < c.to ? root->left : root->right;
        const Node* heavier = c.from < c.to ? root->right : root->left;
        EXPECT_EQ(weightOf(lighter), c.lighterSide);
        EXPECT_EQ(weightOf(heavier), 99 - c.lighterSide);
        EXPECT_EQ(inspect(tree).height, 22);
    }
}

TEST(Btree, EqualElementsGoToTheLighterSide)
{
    Tree tree;
    // The first 3 is the root. The others go left, right, left, right, which leaves two on each
    // side.
    for (int i = 0; i < 5; ++i)
        tree.addElement(3);
    const Node* root = tree.getRoot();
    // Left on a tie, then right while the left is heavier.
    EXPECT_EQ(weightOf(root->left), 2u);
    EXPECT_EQ(weightOf(root->right), 2u);
    EXPECT_EQ(tree.size(), 5u);
    EXPECT_EQ(iterate(tree), std::vector<int>(5, 3));
}

TEST(Btree, RemovingANodeJoinsTheLighterSubtreeIntoTheHeavier)
{
    Tree tree;
    // Node 4 gets children of weights 3 (2, 1, 3) and 5 (6, 5, 7, 8, 9) under root 20.
    for (int v : {20, 4, 30, 2, 6, 25, 35, 1, 3, 5, 7, 22, 27, 33, 37, 8, 9})
        tree.addElement(v);
    Node* four = tree.findNode(4);
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(tree.getRoot()->value, 20);
    ASSERT_EQ(weightOf(four->left), 3u);
    ASSERT_EQ(weightOf(four->right), 5u);
    // These pointers are taken before the removal and compared after it, so the test also shows
    // that nodes are relinked in place and their values aren't copied from one node to another.
    Node* six = four->right;
    Node* five = six->left;
    Node* two = four->left;

    // Node 6 moves up with its 5 nodes and takes in the 3 from the left, hence weight 8. Its
    // smallest node is 5, which has no left child, so the subtree of 2 can hang there and the
    // order stays intact.
    Node* next = tree.removeElement(four);
    EXPECT_EQ(next, five);
    EXPECT_EQ(tree.size(), 16u);
    EXPECT_EQ(tree.getRoot()->weight, 16u);
    // The heavier side's root takes the place; the lighter lands at its near end.
    EXPECT_EQ(tree.getRoot()->left, six);
    EXPECT_EQ(six->parent, tree.getRoot());
    EXPECT_EQ(weightOf(six), 8u);
    EXPECT_EQ(two->parent, five);
    Shape s = inspect(tree);
    EXPECT_TRUE(s.weightsExact);
    EXPECT_TRUE(s.parentsLinked);
    EXPECT_EQ(s.inOrder, (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 20, 22, 25, 27, 30, 33, 35, 37}));
}

TEST(Btree, RemovingWhileIteratingEmptiesTheTree)
{
    Tree tree;
    // Since 301 is 7 * 43, this yields only 43 different values, the multiples of 7 from 0 to 294,
    // each six or seven times. The walk therefore also passes through many equal elements.
    for (int v : range(1, 300))
        tree.addElement(v * 7 % 301);
    std::vector<int> seen;
    for (Node* n = tree.getFirst(); n;) {
        seen.push_back(n->value);
        // The node is gone after this call, so the loop must go on from the returned node and
        // can't ask the old one for its successor.
        n = tree.removeElement(n);
    }
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getFirst(), nullptr);
}

TEST(Btree, RemovingRootAndLeaves)
{
    // With 2 added first, 1 and 3 become its children, so the rows remove a left leaf, the root
    // and a right leaf.
    struct Case {
        int remove;
        std::vector<int> left;
    } cases[] = {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}};
    for (const Case& c : cases) {
        Tree tree;
        for (int v : {2, 1, 3})
            tree.addElement(v);
        tree.removeElement(tree.findNode(c.remove));
        Shape s = inspect(tree);
        EXPECT_EQ(s.inOrder, c.left);
        EXPECT_TRUE(s.weightsExact);
        EXPECT_TRUE(s.parentsLinked);
    }
    Tree single;
    single.addElement(1);
    // The last node has no successor, so the result is null.
    EXPECT_EQ(single.removeElement(single.getRoot()), nullptr);
    EXPECT_EQ(single.getRoot(), nullptr);
}

// Random insertions and removals against std::multiset; after each step the order,
// the size, every weight and the balance of the last insertion's path are checked.
class TreeModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(TreeModel, FollowsMultiset)
{
    std::mt19937 rng(GetParam());
    Tree tree;
    std::multiset<int> model;
    for (int step = 0; step < 2000; ++step) {
        // Just 150 different keys over 2000 steps make duplicates and successful removals
        // frequent. Two steps in three insert, so the tree grows on the whole.
        int x = static_cast<int>(rng() % 150);
        if (rng() % 3 != 0) {
            tree.addElement(x);
            model.insert(x);
            // Every node on the path of the new element meets the bound.
            Node* n = tree.findNode(x);
            ASSERT_NE(n, nullptr);
            for (const Node* p = n; p; p = p->parent)
                ASSERT_TRUE(balanced(p)) << "step " << step;
        } else {
            Node* n = tree.findNode(x);
            ASSERT_EQ(n != nullptr, model.count(x) > 0);
            if (n) {
                // The list is made before the removal, while n still exists. The successor is
                // looked up by node and not by value, because a neighbour may hold an equal value.
                std::vector<Node*> nodes = nodesInOrder(tree.getRoot());
                auto at = std::find(nodes.begin(), nodes.end(), n);
                Node* expected = at + 1 == nodes.end() ? nullptr : *(at + 1);
                ASSERT_EQ(tree.removeElement(n), expected);
                // Erases a single copy. Calling erase with the value itself would drop all equal
                // ones and the model would no longer match.
                model.erase(model.find(x));
            }
        }
        ASSERT_EQ(tree.size(), model.size());
        Shape s = inspect(tree);
        ASSERT_TRUE(s.weightsExact) << "step " << step;
        ASSERT_TRUE(s.parentsLinked) << "step " << step;
        ASSERT_EQ(s.inOrder, std::vector<int>(model.begin(), model.end())) << "step " << step;
        // The root's weight counts the whole tree, and an empty tree gives 0 on both sides.
        ASSERT_EQ(weightOf(tree.getRoot()), tree.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeModel, ::testing::Values(3u, 99u, 4711u));

// A tree of 100,000 elements thinned out by removals, leaving long one-sided runs,
// is destroyed by recursion over its levels; the depth stays near the logarithm.
TEST(Btree, LargeThinnedTreeIsDestroyed)
{
    // Held by pointer so that the destruction is a step of the test.
    auto tree = std::make_unique<Tree>();
    for (int i = 0; i < 100000; ++i)
        tree->addElement(i);
    RecordProperty("heightBefore", inspect(*tree).height);
    // Keep only the elements whose in-order index is a multiple of 16.
    int index = 0;
    // The index counts positions in the original order, removed nodes included, so 0, 16, 32 and
    // so on up to 99984 stay: 100000 / 16 = 6250 elements.
    for (Node* n = tree->getFirst(); n; ++index)
        n = index % 16 == 0 ? Tree::getNext(n) : tree->removeElement(n);
    Shape s = inspect(*tree);
    EXPECT_EQ(tree->size(), 6250u);
    EXPECT_TRUE(s.weightsExact);
    RecordProperty("heightAfter", s.height);
    tree.reset();
}

// The deepest tree reachable by adding in order and then taking out every node off
// one path from the root: a chain.
TEST(Btree, ChainLeftByRemovalsIsDestroyed)
{
    Tree tree;
    for (int i = 0; i < 100000; ++i)
        tree.addElement(i);
    // The path to the deepest node.
    const Node* deepest = tree.getRoot();
    int depth = 1, best = 0;
    std::vector<std::pair<const Node*, int>> stack{{tree.getRoot(), 1}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        if (d > best)
            best = d, deepest = n;
        for (const Node* c : {n->left, n->right})
            if (c)
                stack.push_back({c, d + 1});
    }
    // Values are enough to name the nodes here, since 0 to 99999 are all different. They are
    // collected before the first removal changes the tree.
    std::set<int> path;
    for (const Node* n = deepest; n; n = n->parent)
        path.insert(n->value);
    // A node off the path has no path node below it, so joining its two subtrees does not disturb
    // the chain that is to remain.
    for (Node* n = tree.getFirst(); n;)
        n = path.count(n->value) ? Tree::getNext(n) : tree.removeElement(n);
    EXPECT_EQ(tree.size(), path.size());
    // Follows the one child each node has left. The depth starts at 1 and grows with each node, so
    // one less is the length of the chain.
    for (const Node* n = tree.getRoot(); n; n = n->left ? n->left : n->right, ++depth)
        EXPECT_FALSE(n->left && n->right);
    EXPECT_EQ(depth - 1, best);
    EXPECT_EQ(inspect(tree).inOrder, std::vector<int>(path.begin(), path.end()));
}

// Counts the key comparisons that reach the tree.
struct CountingKeys {
    // Shared by all maps that use this comparator, so the test sets it back to 0 before each
    // stretch it measures.
    static inline int calls = 0;
    using Pair = qor::KeyValuePair<int, int>;
    // Compares a stored pair with a bare key, which is what a lookup has in hand. The overload
    // below compares two pairs, and both look at the key alone.
    static int compare(const Pair& a, const int& key)
    {
        ++calls;
        return qor::compareValues(a.key, key);
    }
    static int compare(const Pair& a, const Pair& b)
    {
        ++calls;
        return qor::compareValues(a.key, b.key);
    }
};

TEST(TreeMap, CacheAnswersRepeatedLookupsAndNeverGoesStale)
{
    qor::TreeMap<int, int, CountingKeys> map;
    // A new element starts with value 0. The reference points into the map, so the 70 written
    // through it below is what the lookups find.
    int& seven = map.getOrCreateElement(7);
    EXPECT_EQ(seven, 0);
    EXPECT_EQ(map.size(), 1u);
    seven = 70;

    CountingKeys::calls = 0;
    auto* node = map.findElement(7);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.value, 70);
    node = map.findElement(7);
    EXPECT_EQ(CountingKeys::calls, 1); // the first lookup searched; the second was cached
    // getOrCreateElement is answered from the cache as well, so the count stays at 1.
    EXPECT_EQ(map.getOrCreateElement(7), 70);
    EXPECT_EQ(CountingKeys::calls, 1);

    // Adding another key has to drop the cached answer, so the next lookup of 7 must compare keys
    // again.
    map.getOrCreateElement(8) = 80;
    CountingKeys::calls = 0;
    EXPECT_EQ(map.findElement(7)->value.value, 70);
    EXPECT_GT(CountingKeys::calls, 0);

    // A missing key is cached as missing until the tree changes.
    EXPECT_EQ(map.findElement(9), nullptr);
    CountingKeys::calls = 0;
    EXPECT_EQ(map.findElement(9), nullptr);
    EXPECT_EQ(CountingKeys::calls, 0);
    // The cache now says that 9 is missing. Creating it must clear that answer, or the new element
    // could not be found.
    map.getOrCreateElement(9) = 90;
    ASSERT_NE(map.findElement(9), nullptr);
    EXPECT_EQ(map.findElement(9)->value.value, 90);

    // This lookup stores a miss for 10, and addElement has to clear it just as getOrCreateElement
    // does.
    EXPECT_EQ(map.findElement(10), nullptr);
    map.addElement(qor::KeyValuePair<int, int>(10, 100));
    ASSERT_NE(map.findElement(10), nullptr);
    EXPECT_EQ(map.findElement(10)->value.value, 100);

    // After a removal the cached node is gone, not answered.
    map.removeElement(map.findElement(10));
    EXPECT_EQ(map.findElement(10), nullptr);
    EXPECT_EQ(map.size(), 3u);
}

TEST(TreeMap, FollowsStdMap)
{
    for (unsigned seed : {5u, 77u}) {
        std::mt19937 rng(seed);
        qor::TreeMap<int, int> map;
        std::map<int, int> model;
        for (int step = 0; step < 3000; ++step) {
            int k = static_cast<int>(rng() % 200);
            // Half of the steps add, a quarter look up and a quarter remove. With 200 keys the
            // same ones keep coming back after they were removed.
            switch (rng() % 4) {
            case 0:
            case 1:
                // Works without a check for a new key, because a created element starts at 0 in
                // both maps.
                map.getOrCreateElement(k) += step;
                model[k] += step;
                break;
            case 2: {
                auto* n = map.findElement(k);
                ASSERT_EQ(n != nullptr, model.count(k) > 0);
                if (n) {
                    ASSERT_EQ(n->value.value, model[k]);
                }
                break;
            }
            default:
                // The lookup puts this very node in the cache just before it is removed, so a
                // cache that outlived the removal would soon give wrong answers.
                if (auto* n = map.findElement(k)) {
                    map.removeElement(n);
                    model.erase(k);
                }
            }
            ASSERT_EQ(map.size(), model.size());
        }
        auto shape = inspect(map.getRoot(), [](const qor::KeyValuePair<int, int>& p) { return p.key; });
        EXPECT_TRUE(shape.weightsExact);
        EXPECT_TRUE(shape.parentsLinked);
        std::vector<int> keys;
        for (const auto& kv : model)
            keys.push_back(kv.first);
        EXPECT_EQ(shape.inOrder, keys);
    }
}

} // namespace

namespace {
// A comparator without state takes no room in its container.
static_assert(sizeof(qor::Btree<int>) == sizeof(void*) + sizeof(void*));
// Keeping the elements sorted costs no extra member over the plain array.
static_assert(sizeof(qor::SortedArray<int>) == sizeof(qor::ArrayBase<int, qor::Allocator<int>>));
static_assert(sizeof(qor::PairMap<int, int>) == sizeof(qor::Array<qor::KeyValuePair<int, int>>));
} // namespace

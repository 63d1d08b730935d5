#pragma once
// Binary search tree kept balanced by subtree weights (node counts): a node is
// rebalanced when one side weighs more than Factor times the other side plus Offset.
// TreeMap adds a one-entry cache for the repeated lookup of the same key.

#include <cstdint>
#include <new>

#include "qor/array.h"
#include "qor/sorted_array.h"

namespace qor {

template <class T, class C = FixedComparator<T>, uint32_t Factor = 10, uint32_t Offset = 5>
class Btree : public Container {
public:
    struct Node {
        uint32_t weight = 1;
        Node* parent = nullptr;
        Node* left = nullptr;
        Node* right = nullptr;
        T value;

        explicit Node(const T& v) : value(v) {}
        // One level of recursion per tree level.
        ~Node()
        {
            delete left;
            delete right;
        }
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
    };

    Btree() = default;
    explicit Btree(const C& c) : comparator(c) {}
    ~Btree() { delete root; }
    // The tree owns its nodes; copies would share them.
    Btree(const Btree&) = delete;
    Btree& operator=(const Btree&) = delete;

    C& getComparator() { return comparator; }
    Node* getRoot() const { return root; }

    void addElement(const T& value) { addNode(value); }

    // A node whose value compares equal to key, or null.
    template <class Key>
    Node* findNode(const Key& key) const
    {
        Node* node = root;
        while (node) {
            int c = comparator.compare(node->value, key);
            if (c == 0)
                return node;
            node = c > 0 ? node->left : node->right;
        }
        return nullptr;
    }

    Node* getFirst() const { return root ? leftmost(root) : nullptr; }

    static Node* getNext(Node* node)
    {
        if (node->right)
            return leftmost(node->right);
        while (node->parent && node->parent->right == node)
            node = node->parent;
        return node->parent;
    }

    // Unlinks and destroys node; returns its successor, so that a loop can remove while
    // it iterates. The ancestors keep exact weights but are not rebalanced.
    Node* removeElement(Node* node)
    {
        Node* next = getNext(node);
        Node* parent = node->parent;
        Node* replacement = unlink(node);
        if (!parent) {
            root = replacement;
        } else {
            (parent->left == node ? parent->left : parent->right) = replacement;
            if (replacement)
                replacement->parent = parent;
            for (Node* p = parent; p; p = p->parent)
                --p->weight;
        }
        delete node;
        --numElements;
        return next;
    }

protected:
    Node* addNode(const T& value)
    {
        Node* node = new (std::nothrow) Node(value);
        if (!node)
            throw AllocError();
        if (!root)
            root = node;
        else
            insert(root, node, root);
        ++numElements;
        return node;
    }

private:
    static uint32_t weightOf(const Node* node) { return node ? node->weight : 0; }

    static Node* leftmost(Node* node)
    {
        while (node->left)
            node = node->left;
        return node;
    }

    // Where an element equal to the node it meets goes: a single element to the
    // lighter side; a moved subtree to the end it came from, since its elements may
    // lie on both sides of its root and only there stay in order.
    enum class Tie { lighter, left, right };

    // Hangs the subtree rooted at newNode below subtreeRoot, which link points to, and
    // rebalances every node of the path on the way back, the deepest first.
    void insert(Node* subtreeRoot, Node* newNode, Node*& link, Tie tie = Tie::lighter)
    {
        subtreeRoot->weight += newNode->weight;
        int c = comparator.compare(newNode->value, subtreeRoot->value);
        bool toLeft = c < 0;
        if (c == 0)
            toLeft = tie == Tie::lighter ? weightOf(subtreeRoot->left) <= weightOf(subtreeRoot->right)
                                         : tie == Tie::left;
        Node*& child = toLeft ? subtreeRoot->left : subtreeRoot->right;
        if (!child) {
            child = newNode;
            newNode->parent = subtreeRoot;
        } else {
            insert(child, newNode, child, tie);
        }
        balance(subtreeRoot, link);
    }

    // The heavy side's root takes node's place: the light side is inserted into it
    // whole, then node goes back in alone.
    void balance(Node* node, Node*& link)
    {
        const uint32_t lw = weightOf(node->left);
        const uint32_t rw = weightOf(node->right);
        if (rw > lw * Factor + Offset)
            rotate(node, link, node->right, node->left, Tie::left);
        else if (lw > rw * Factor + Offset)
            rotate(node, link, node->left, node->right, Tie::right);
    }

    // lightEnd: the end of the heavy side that the light side joins.
    void rotate(Node* node, Node*& link, Node*& heavy, Node*& light, Tie lightEnd)
    {
        if (light) {
            Node* moved = light;
            moved->parent = nullptr;
            insert(heavy, moved, heavy, lightEnd);
            light = nullptr;
        }
        Node* top = heavy;
        link = top;
        top->parent = node->parent;
        heavy = nullptr;
        node->parent = nullptr;
        node->weight = 1;
        insert(top, node, link);
    }

    // The subtree that takes node's place: the lighter of two subtrees is inserted
    // whole into the heavier one. Leaves node without children or parent.
    Node* unlink(Node* node)
    {
        Node* replacement;
        if (node->left && node->right) {
            bool leftIsLighter = node->left->weight < node->right->weight;
            Node*& heavy = leftIsLighter ? node->right : node->left;
            Node* light = leftIsLighter ? node->left : node->right;
            light->parent = nullptr;
            insert(heavy, light, heavy, leftIsLighter ? Tie::left : Tie::right);
            replacement = heavy;
        } else {
            replacement = node->left ? node->left : node->right;
        }
        if (replacement)
            replacement->parent = nullptr;
        node->left = nullptr;
        node->right = nullptr;
        node->parent = nullptr;
        node->weight = 1;
        return replacement;
    }

    Node* root = nullptr;
    [[no_unique_address]] C comparator{};
};

// A map over the tree. The last lookup (also a failed one) is remembered; every change
// of the tree forgets it. The tree is a private base, so that no change can reach it
// past the cache.
template <class K, class V, class C = KeyComparator<K, KeyValuePair<K, V>>>
class TreeMap : private Btree<KeyValuePair<K, V>, C, 10, 5> {
    using Base = Btree<KeyValuePair<K, V>, C, 10, 5>;

public:
    using Node = typename Base::Node;
    using Pair = KeyValuePair<K, V>;
    using Base::getFirst;
    using Base::getNext;
    using Base::getRoot;
    using Base::size;

    Node* findElement(const K& key)
    {
        if (cacheValid && compareOwn<K>(cachedKey, key) == 0)
            return cachedNode;
        Node* node = this->findNode(key);
        cachedKey = key;
        cachedNode = node;
        cacheValid = true;
        return node;
    }

    // The value of key, added as a default value when missing.
    V& getOrCreateElement(const K& key)
    {
        Node* node = findElement(key);
        if (!node)
            node = addNode(Pair(key, V()));
        return node->value.value;
    }

    void addElement(const Pair& pair) { addNode(pair); }

    Node* removeElement(Node* node)
    {
        cacheValid = false;
        return Base::removeElement(node);
    }

private:
    Node* addNode(const Pair& pair)
    {
        cacheValid = false;
        return Base::addNode(pair);
    }

    K cachedKey{};
    Node* cachedNode = nullptr;
    bool cacheValid = false;
};

} // namespace qor

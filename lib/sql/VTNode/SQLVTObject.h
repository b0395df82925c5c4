// Root of every semantic-tree object: nodes, conditions, expressions, lists and select items.
// Each carries the statement line it stands on, for later error messages.
#pragma once

class SQLVTObject {
public:
    SQLVTObject() = default;
    SQLVTObject(const SQLVTObject &) = delete;
    SQLVTObject &operator=(const SQLVTObject &) = delete;
    virtual ~SQLVTObject() = default;

    int GetLineNumber() const { return lineNumber; }
    void SetLineNumber(int line) { lineNumber = line; }
    // Nesting depth of the object's own subtree; the parser refuses trees too deep to
    // destroy or trace without exhausting the machine stack.
    int GetDepth() const { return depth; }
    void SetDepth(int d) { depth = d; }

private:
    int lineNumber = 0;
    int depth = 1;
};

// A doubly linked list kept as head and tail pointers through two link members of its
// elements: the registries of converters and URL drivers and the file-type list use it.
#pragma once

template <class T> struct FLlinks {
    T* head = nullptr;
    T* tail = nullptr;
    T* T::*next;
    T* T::*prev;

    // constexpr, so that a list that is a global (the file-type list) is set up before any
    // code runs, also code called from another file's static initialiser.
    constexpr FLlinks(T* T::*n, T* T::*p) : next(n), prev(p) {}

    void append(T* t) {
        t->*next = nullptr;
        t->*prev = tail;
        if (tail)
            tail->*next = t;
        else
            head = t;
        tail = t;
    }
    void prepend(T* t) {
        t->*prev = nullptr;
        t->*next = head;
        if (head)
            head->*prev = t;
        else
            tail = t;
        head = t;
    }
    // Takes t off the list; an element that is not on it is left alone.
    void remove(T* t) {
        if (t->*prev)
            t->*prev->*next = t->*next;
        else if (head == t)
            head = t->*next;
        else
            return;
        if (t->*next)
            t->*next->*prev = t->*prev;
        else if (tail == t)
            tail = t->*prev;
        t->*next = t->*prev = nullptr;
    }
};

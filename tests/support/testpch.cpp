// The object that carries the tests' precompiled header; it holds no code.

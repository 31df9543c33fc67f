// The document model's sources live beside this file.

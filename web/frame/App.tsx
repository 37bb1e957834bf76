export function App() {
  return (
    <main data-main-scroll>
      <h1>Quillastro</h1>
    </main>
  );
}

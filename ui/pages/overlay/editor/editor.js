// The overlay instance editor (being built): nothing is edited yet.
export async function openInstanceEditor() {
  return null;
}

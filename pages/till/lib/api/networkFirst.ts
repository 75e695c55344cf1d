// The till's way of loading what it also keeps for offline use: the back end first; when the back
// end cannot be reached ("offline"), the copy kept on this PC. Any other failure is not hidden
// behind kept data, and without a kept copy the "offline" failure stands.
import { isApiError } from "./ApiError";

export async function networkFirst<T>(load: () => Promise<T>, offlineCopy: () => Promise<T | null | undefined>): Promise<T> {
  try {
    return await load();
  } catch (error) {
    if (!isApiError(error) || error.code !== "offline") throw error;
    const copy = await offlineCopy();
    if (copy === undefined || copy === null) throw error;
    return copy;
  }
}
